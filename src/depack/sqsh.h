#pragma once
// XPK files packed with SQSH: stored or packed chunks; packed chunks hold
// delta-coded literals of adaptive width and back references.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "depack/limits.h"

namespace trv::depack {

// Unpacks packed (the whole file) into out. Returns 0, or -1 (silently) on
// any damage: wrong header, short file, bad chunk checksum or type, or a
// result that differs from the size the header promises.
// A header that promises more than limit bytes returns kOverLimit at once.
int unpackSqsh(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out,
               std::size_t limit = kMaxUnpackedSize);

}  // namespace trv::depack
