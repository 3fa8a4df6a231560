#pragma once
// The Amiga trackers' stored commands in internal effect codes, each
// format through its own table in its loader.

#include <cstdint>

#include "formats/common/command_table.h"

namespace trv {

Command digiCommand(unsigned stored, std::uint8_t param);   // DIGI Booster: Protracker's 0..F
Command oktCommand(unsigned stored, std::uint8_t param);    // Oktalyzer: 0..31
Command sfxCommand(unsigned stored, std::uint8_t param);    // SoundFX: 0..15
// OctaMED: 0..255; its special tempo commands are timed in parts of a line.
Command mmdCommand(unsigned stored, std::uint8_t param, int ticksPerLine = 6);

}  // namespace trv
