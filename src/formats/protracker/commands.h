#pragma once
// The Protracker family members whose stored commands are not Protracker's
// own numbers: each maps them through its table in its loader.

#include <cstdint>

#include "formats/common/command_table.h"

namespace trv {

Command modCommand(unsigned stored, std::uint8_t param);    // MOD: E8x pans
Command npCommand(unsigned stored, std::uint8_t param);     // NoisePacker
Command xannCommand(unsigned stored, std::uint8_t param);   // XANN Packer: 0..63

}  // namespace trv
