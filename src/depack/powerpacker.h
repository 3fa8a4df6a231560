#pragma once
// PowerPacker data files ("PP20"): a bit stream read backwards from the end
// of the file that rebuilds the data from its last byte to its first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "depack/limits.h"

namespace trv::depack {

// Unpacks packed (the whole file) into out. Returns 0, or -1 after printing
// the reason on standard error (without a line end; the caller ends it).
// A header that promises more than limit bytes returns kOverLimit at once.
int unpackPowerPacker(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out,
                      std::size_t limit = kMaxUnpackedSize);

}  // namespace trv::depack
