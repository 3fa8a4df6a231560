#pragma once
// The PC trackers' stored commands in internal effect codes, each format
// through its own table in its loader.

#include <cstdint>

#include "formats/common/command_table.h"

namespace trv {

Command mtmCommand(unsigned stored, std::uint8_t param);   // MultiTracker: Protracker's 0..F
Command ptmCommand(unsigned stored, std::uint8_t param);   // Poly Tracker: 0x00..0x12
// Composer 669: the command nibble and its value nibble.
Command command669(unsigned stored, std::uint8_t value);
// Farandole: the command nibble and its value nibble; the set-depth command
// leaves its value in `vibratoDepth` for the vibratos after it.
Command farCommand(unsigned stored, std::uint8_t value, int& vibratoDepth);
// UltraTracker: one effect column's nibble and parameter; `carry` counts
// down the arpeggio slots that carry a tone portamento on.
Command ultCommand(unsigned stored, std::uint8_t param, int& carry);
// Imago Orpheus: 0x00..0x23; a zero arpeggio repeats `arpeggioMemory`, the
// channel's last.
Command imfCommand(unsigned stored, std::uint8_t param, std::uint8_t& arpeggioMemory);
// Fast Tracker II: the volume column values 0x60..0xFF as a second effect.
Command xmVolumeCommand(std::uint8_t value);

}  // namespace trv
