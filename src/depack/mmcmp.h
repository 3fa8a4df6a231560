#pragma once
// MMCMP ("ziRCONia") packed modules: blocks that are stored or packed as
// variable-width codes for 8-bit or 16-bit sample data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "depack/limits.h"

namespace trv::depack {

// Unpacks packed (the whole file) into out. Returns -1 (silently) when the
// file header is bad; damage inside the blocks only ends the unpacking
// early, leaving zeros where nothing was written.
// A header that promises more than limit bytes returns kOverLimit at once.
int unpackMmcmp(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out,
                std::size_t limit = kMaxUnpackedSize);

}  // namespace trv::depack
