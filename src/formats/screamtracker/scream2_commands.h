#pragma once
// Scream Tracker 2 commands (STM files and their STMIK conversions, STX)
// in internal effect codes: one table for both formats.

#include <cstdint>
#include <vector>

#include "formats/common/command_table.h"
#include "model/module.h"

namespace trv::scream2 {

enum class Layout { Stm, Stx };

// Command number (0 = none, 1 = A ...) and parameter to an internal code.
// Numbers outside the table, and the ones a layout does not know, are none.
Command translate(Layout layout, int number, std::uint8_t param);

// Scream Tracker 2 times its ticks by the whole tempo byte: the high
// nibble is the speed, the low one lengthens every tick. The length of a
// tick for a tempo byte, and the whole BPM nearest to it (for showing).
TickLength tickLength(std::uint8_t tempoByte);
int playerTempo(std::uint8_t tempoByte);
// The Module's tempo codes: one per tempo byte, so that a byte is its own
// code (fx::TempoCode).
std::vector<TickLength> tempoCodes();

// True for the commands that set the tempo byte (A, and M in STM files).
bool setsTempo(Layout layout, int number);

// A command's event: its effect, and for a tempo byte with a speed the
// whole byte as the tempo code, which times the ticks.
void setCommand(Layout layout, int number, std::uint8_t param, Event& e);

// The song's first speed and tick length from the header's tempo byte,
// and the tempo codes of every byte.
void setInitialTempo(Module& module, std::uint8_t tempoByte);

// A note byte: octave in the high nibble, semitone in the low one; 25 is
// C-0. Octaves beyond the note range give no note.
std::uint8_t convertNote(std::uint8_t stored);

}  // namespace trv::scream2
