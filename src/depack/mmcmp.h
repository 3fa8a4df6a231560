#pragma once
// MMCMP ("ziRCONia") packed modules: blocks that are stored or packed as
// variable-width codes for 8-bit or 16-bit sample data.

#include <cstdint>
#include <span>
#include <vector>

namespace trv::depack {

// Unpacks packed (the whole file) into out. Returns -1 (silently) when the
// file header is bad; damage inside the blocks only ends the unpacking
// early, leaving zeros where nothing was written.
int unpackMmcmp(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out);

}  // namespace trv::depack
