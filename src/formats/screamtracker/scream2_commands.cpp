#include "formats/screamtracker/scream2_commands.h"

#include <array>

#include "formats/common/note_byte.h"
#include "model/effects.h"

namespace trv::scream2 {
namespace {

// Set speed carries the speed in its high nibble.
enum class Param { AsStored, HighNibble };

struct Entry {
    bool defined = false;   // false: the command does nothing
    std::uint8_t code = 0;
    Param param = Param::AsStored;
    bool stmOnly = false;
};

// Command K has no action in the player; it stays visible as a code the
// player passes over.
constexpr std::uint8_t kUnplayedK = 0x90;

constexpr std::array<Entry, 16> kTable{{
    {},                                                  // 0: none
    {true, fx::SpeedTempo, Param::HighNibble},           // A set speed
    {true, fx::PositionJump},                            // B jump
    {true, fx::PatternBreak},                            // C break
    {true, fx::VolumeSlide},                             // D volume slide
    {true, fx::PortaDown},                               // E portamento down
    {true, fx::PortaUp},                                 // F portamento up
    {true, fx::TonePorta},                               // G tone portamento
    {true, fx::Vibrato},                                 // H vibrato
    {true, fx::Tremor},                                  // I tremor
    {true, fx::Arpeggio},                                // J arpeggio
    {true, kUnplayedK},                                  // K
    {},                                                  // L
    {true, fx::SpeedTempo, Param::HighNibble, true},     // M (STM only)
    {true, fx::PositionJump, Param::AsStored, true},     // N (STM only)
    {true, fx::PatternBreak, Param::AsStored, true},     // O (STM only)
}};

}  // namespace

Command translate(Layout layout, int number, std::uint8_t param) {
    if (number < 0 || number >= static_cast<int>(kTable.size())) return {};
    const Entry& e = kTable[static_cast<std::size_t>(number)];
    if (!e.defined || (e.stmOnly && layout != Layout::Stm)) return {};
    return {e.code, e.param == Param::HighNibble ? static_cast<std::uint8_t>(param >> 4) : param};
}

std::uint8_t convertNote(std::uint8_t stored) {
    return noteInRange((stored >> 4) * 12 + (stored & 0x0F) + 25);
}

}  // namespace trv::scream2
