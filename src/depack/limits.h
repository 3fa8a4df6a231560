#pragma once
// Bounds on what unpacking may produce, so that a small hostile file can
// neither fill memory nor keep the player busy for long.

#include <cstddef>

namespace trv::depack {

// The largest unpacked module the built-in decompressors allocate for (real
// modules stay far below; MMCMP's own format limit is half of it). It is
// also the dispatch's default bound for external unpackers (DepackLimits).
inline constexpr std::size_t kMaxUnpackedSize = std::size_t{256} << 20;

}  // namespace trv::depack
