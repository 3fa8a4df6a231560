/*
 * Pins the clamp from an unsigned 64-bit value to int: the cases up to INT_MAX come back
 * unchanged, and those from INT_MAX + 1 to UINT64_MAX give INT_MAX instead of wrapping negative.
 */
#include "base/saturate.h"

#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

namespace trv {
namespace {

TEST(Saturate, KeepsIntsAndStopsAtTheLargest) {
    struct Case {
        std::uint64_t in;
        int out;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {INT_MAX - 1u, INT_MAX - 1},
        {INT_MAX, INT_MAX},
        {std::uint64_t{INT_MAX} + 1, INT_MAX},
        {UINT32_MAX, INT_MAX},
        {std::uint64_t{UINT32_MAX} + UINT32_MAX, INT_MAX},  // a stored start plus a stored length
        {UINT64_MAX, INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(saturate(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace trv
