#include "formats/screamtracker/scream2_commands.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "formats/common/command_table.h"
#include "formats/common/note_byte.h"
#include "model/effects.h"

namespace trv::scream2 {
namespace {

// Command K has no action in the player; it stays visible as a code the
// player passes over.
constexpr std::uint8_t kUnplayedK = 0x90;

// STX knows the letters up to L; STM adds M, N and O.
constexpr CommandTable<16> kStmCommands{{
    cmd::dropped(),                      // 0: none
    cmd::asIs(fx::SpeedTempo),           // A set speed, in the high nibble
    cmd::asIs(fx::PositionJump),         // B jump
    cmd::asIs(fx::PatternBreak),         // C break
    cmd::asIs(fx::VolumeSlide),          // D volume slide
    cmd::asIs(fx::PortaDown),            // E portamento down
    cmd::asIs(fx::PortaUp),              // F portamento up
    cmd::asIs(fx::TonePorta),            // G tone portamento
    cmd::asIs(fx::Vibrato),              // H vibrato
    cmd::asIs(fx::Tremor),               // I tremor
    cmd::asIs(fx::Arpeggio),             // J arpeggio
    cmd::asIs(kUnplayedK),               // K
    cmd::dropped(),                      // L
    cmd::asIs(fx::SpeedTempo),           // M set speed, in the high nibble
    cmd::asIs(fx::PositionJump),         // N jump
    cmd::asIs(fx::PatternBreak),         // O break
}};

constexpr CommandTable<12> kStxCommands = [] {
    CommandTable<12> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = kStmCommands[i];
    return t;
}();

constexpr unsigned kSetSpeed = 1, kSetSpeedM = 13;

// Scream Tracker 2 counts a tick in frames of its highest mixing rate,
// 23863 Hz: that rate divided by 50, less the low nibble scaled by a factor
// that shrinks as the speed grows (so the nibble matters most at slow
// speeds). Low nibble 0 gives 477 frames, 19.99 ms, at every speed.
constexpr int kMixRate = 23863;
constexpr int kPlainDivisor = 50;
constexpr std::array<int, 16> kFineFactor{140, 50, 25, 15, 10, 7, 6, 4, 3, 3, 2, 2, 2, 2, 1, 1};
// Speed 0 with a large low nibble leaves a divisor below 1: the tracker's
// unsigned division then gives 0 frames, and its frame counter runs
// through all 65536 before the tick ends.
constexpr int kWrappedTickFrames = 65536;
// The tempos shown: those of a BPM tempo effect.
constexpr int kMinTempo = 33, kMaxTempo = 255;
constexpr double kSecondsPerBpmTick = 2.5;

// Scream Tracker 2 keeps no parameter memory: a portamento, tone
// portamento or vibrato given 0 does nothing (the player would go on with
// the last one).
bool needsParameter(std::uint8_t effect) {
    return effect == fx::PortaDown || effect == fx::PortaUp || effect == fx::TonePorta || effect == fx::Vibrato;
}

}  // namespace

Command translate(Layout layout, int number, std::uint8_t param) {
    if (number < 0) return {};
    const auto stored = static_cast<unsigned>(number);
    Command c = layout == Layout::Stm ? translateCommand(kStmCommands, stored, param)
                                      : translateCommand(kStxCommands, stored, param);
    if (stored == kSetSpeed || (stored == kSetSpeedM && layout == Layout::Stm)) c.param = static_cast<std::uint8_t>(param >> 4);
    return c;
}

TickLength tickLength(std::uint8_t tempoByte) {
    const int divisor = kPlainDivisor - ((kFineFactor[tempoByte >> 4] * (tempoByte & 0x0F)) >> 4);
    const int frames = divisor > 0 ? kMixRate / divisor : kWrappedTickFrames;
    return {frames, kMixRate};
}

int playerTempo(std::uint8_t tempoByte) {
    const TickLength t = tickLength(tempoByte);
    const auto bpm = std::lround(kSecondsPerBpmTick * static_cast<double>(t.den) / static_cast<double>(t.num));
    return std::clamp(static_cast<int>(bpm), kMinTempo, kMaxTempo);
}

std::vector<TickLength> tempoCodes() {
    std::vector<TickLength> codes(256);
    for (std::size_t b = 0; b < codes.size(); ++b) codes[b] = tickLength(static_cast<std::uint8_t>(b));
    return codes;
}

bool setsTempo(Layout layout, int number) {
    return number == static_cast<int>(kSetSpeed) || (layout == Layout::Stm && number == static_cast<int>(kSetSpeedM));
}

void setCommand(Layout layout, int number, std::uint8_t param, Event& e) {
    Command c = translate(layout, number, param);
    if (param == 0 && needsParameter(c.effect)) c = {};
    e.effect = c.effect;
    e.param = c.param;
    if (setsTempo(layout, number) && (param >> 4) != 0) {
        e.effect2 = fx::TempoCode;
        e.param2 = param;
    }
}

void setInitialTempo(Module& module, std::uint8_t tempoByte) {
    module.header.initialSpeed = tempoByte >> 4;
    module.header.initialTempo = playerTempo(tempoByte);
    if ((tempoByte >> 4) != 0) module.header.initialTempoCode = tempoByte;
    module.tempoCodes = tempoCodes();
}

std::uint8_t convertNote(std::uint8_t stored) {
    return noteInRange(octaveSemitoneNote(stored, note_base::ScreamTracker2));
}

}  // namespace trv::scream2
