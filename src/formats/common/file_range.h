#pragma once
// Whether a stretch of a module file is really there, before a loader
// trusts a header's offsets and sizes.

#include <cstdint>

#include "base/reader.h"

namespace trv {

// Whether [offset, offset + length) lies inside the file; no sum overflows.
inline bool fits(const Reader& file, std::uint64_t offset, std::uint64_t length) {
    return offset <= file.size() && length <= file.size() - offset;
}

}  // namespace trv
