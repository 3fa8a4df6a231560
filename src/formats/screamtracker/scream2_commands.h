#pragma once
// Scream Tracker 2 commands (STM files and their STMIK conversions, STX)
// in internal effect codes: one table for both formats.

#include <cstdint>

#include "formats/common/command_table.h"

namespace trv::scream2 {

enum class Layout { Stm, Stx };

// Command number (0 = none, 1 = A ...) and parameter to an internal code.
// Numbers outside the table, and the ones a layout does not know, are none.
Command translate(Layout layout, int number, std::uint8_t param);

// A note byte: octave in the high nibble, semitone in the low one; 25 is
// C-0. Octaves beyond the note range give no note.
std::uint8_t convertNote(std::uint8_t stored);

}  // namespace trv::scream2
