#pragma once
// Bounds on what unpacking may produce, so that a small hostile file can
// neither fill memory nor keep the player busy for long.

#include <cstddef>

namespace trv::depack {

// The most unpacked data the player holds for one module, all layers of a
// nested packing together (real modules stay far below; MMCMP's own format
// limit is half of it). The default of DepackLimits.
inline constexpr std::size_t kMaxUnpackedSize = std::size_t{256} << 20;

// What a built-in decompressor returns when the size its header gives is
// above the limit it was handed (other failures return -1).
inline constexpr int kOverLimit = -2;

}  // namespace trv::depack
