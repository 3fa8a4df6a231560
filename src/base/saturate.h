#pragma once
// Stored sizes, offsets and rates are unsigned 32-bit (or their sums);
// the model keeps them in int. A value past INT_MAX can only come from a
// damaged file, and the largest int keeps it out of every later sum's way.

#include <cstdint>
#include <limits>

namespace trv {

constexpr int saturate(std::uint64_t v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    return static_cast<int>(v < kMax ? v : kMax);
}

}  // namespace trv
