#include "formats/pc/mdl_tracks.h"

#include <algorithm>
#include <array>

#include "base/reader.h"
#include "formats/common/tracker_commands.h"
#include "model/effects.h"

namespace trv::mdl {
namespace {

// What becomes of one stored effect code in one column.
enum class Rule {
    Keep,       // the code already is the internal one
    Remove,     // code and parameter both become 0
    Code,       // another code, the parameter kept
    Tempo,      // a tempo; parameters that would read as a speed are raised
    Speed,      // Scream Tracker speed when the parameter is above 0x1F
    Extended,   // pan slides and dropped sub-commands, by the high nibble
};

struct Translation {
    Rule rule = Rule::Keep;
    std::uint8_t code = 0;
};

constexpr Translation kKeep{};
constexpr Translation kRemove{Rule::Remove, 0};
constexpr Translation to(std::uint8_t code) { return {Rule::Code, code}; }

struct Columns {
    Translation first;
    Translation second;
};

// Stored code (0..15) to internal code, for the first and the second column.
constexpr std::array<Columns, 16> kEffects{{
    {kKeep, kKeep},                                        // 0 arpeggio
    {kKeep, kKeep},                                        // 1 portamento up
    {kKeep, kKeep},                                        // 2 portamento down
    {kKeep, to(fx::MultiRetrigger)},                       // 3 tone portamento / retrigger
    {kKeep, to(fx::Tremolo)},                              // 4 vibrato / tremolo
    {to(fx::Arpeggio), to(fx::Tremor)},                    // 5
    {kRemove, kRemove},                                    // 6
    {{Rule::Tempo, fx::SpeedTempo}, {Rule::Tempo, fx::SpeedTempo}},   // 7 tempo
    {kKeep, kKeep},                                        // 8 set pan
    {kRemove, kRemove},                                    // 9
    {kRemove, kKeep},                                      // 10 volume slide (second column)
    {kKeep, kKeep},                                        // 11 position jump
    {kKeep, kKeep},                                        // 12 set volume
    {kKeep, kKeep},                                        // 13 pattern break
    {{Rule::Extended, fx::Extended}, {Rule::Extended, fx::Extended}},   // 14
    {{Rule::Speed, fx::SetSpeedS3m}, kKeep},               // 15 speed
}};

// The slowest tempo a set speed/tempo parameter can give (lower ones are speeds).
constexpr std::uint8_t kSlowestTempo = 0x21;

Command translate(int column, std::uint8_t code, std::uint8_t p) {
    const Columns& row = kEffects[code & 0x0F];
    const Translation& t = column == 0 ? row.first : row.second;
    switch (t.rule) {
    case Rule::Keep: return {code, p};
    case Rule::Remove: return {};
    case Rule::Code: return {t.code, p};
    // A tempo command never sets the speed: the tempos below 33 the
    // player cannot take become its slowest one.
    case Rule::Tempo: return {t.code, std::max(p, kSlowestTempo)};
    case Rule::Speed: return p > 0x1F ? Command{t.code, p} : Command{code, p};
    case Rule::Extended:
        switch (p >> 4) {
        case 0x0:
        case 0x3:
        case 0x8: return {};
        case 0x1: return {fx::PanSlide, static_cast<std::uint8_t>(p << 4)};
        case 0x2: return {fx::PanSlide, static_cast<std::uint8_t>(p & 0x0F)};
        default: return {code, p};
        }
    }
    return {};
}

// Operation byte: the low two bits name the operation, the rest is its value.
enum Op { Skip = 0, Repeat = 1, Copy = 2, Data = 3 };

// Data operation bits: which bytes follow, in this order.
constexpr int kNote = 0x04, kInstrument = 0x08, kVolume = 0x10, kEffectTypes = 0x20, kParam1 = 0x40,
              kParam2 = 0x80;

int storedRows(int reached) {
    if (reached <= 64) return 64;
    if (reached <= 128) return 128;
    return kMaxTrackRows;
}

}  // namespace

void translateEffects(Event& e) {
    const Command first = translate(0, e.effect, e.param);
    const Command second = translate(1, e.effect2, e.param2);
    e.effect = first.effect;
    e.param = first.param;
    e.effect2 = second.effect;
    e.param2 = second.param;
}

Track decodeTrack(std::span<const std::uint8_t> code) {
    Track scratch(kMaxTrackRows);
    auto& rows = scratch.events;
    Reader in(code);
    int r = 0;
    while (!in.eof() && r < kMaxTrackRows) {
        const std::uint8_t b = in.u8();
        const int x = b >> 2;
        switch (b & 3) {
        case Skip:
            r += x + 1;
            break;
        case Repeat: {
            // Row 0 has no row before it: the repeated rows stay empty.
            const Event previous = r > 0 ? rows[static_cast<std::size_t>(r - 1)] : Event{};
            const int end = std::min(r + x + 1, kMaxTrackRows);
            for (; r < end; ++r) rows[static_cast<std::size_t>(r)] = previous;
            break;
        }
        case Copy:
            rows[static_cast<std::size_t>(r)] = rows[static_cast<std::size_t>(x)];
            ++r;
            break;
        case Data: {
            Event& e = rows[static_cast<std::size_t>(r)];
            if (b & kNote) e.note = in.u8();
            if (b & kInstrument) e.instrument = in.u8();
            if (b & kVolume) e.volume = in.u8();
            if (b & kEffectTypes) {
                const std::uint8_t types = in.u8();
                e.effect = types & 0x0F;
                e.effect2 = types >> 4;
            }
            if (b & kParam1) e.param = in.u8();
            if (b & kParam2) e.param2 = in.u8();
            translateEffects(e);
            ++r;
            break;
        }
        }
    }
    Track t(storedRows(r));
    std::copy_n(rows.begin(), t.rows, t.events.begin());
    return t;
}

}  // namespace trv::mdl
