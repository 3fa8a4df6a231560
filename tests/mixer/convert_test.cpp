#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "mixer/convert.h"
#include "model/options.h"

namespace trv {
namespace {

// 16-bit output over whole buffers (the converter takes eight values at a
// time, then the rest one by one): every value as the formula says, at the
// clamp edges too, signed and unsigned.
TEST(Converters, SixteenBitBuffersOfAnyLengthMatchTheFormula) {
    std::mt19937 rng(9);
    const std::int32_t edges[] = {INT32_MIN, INT32_MAX, 32767 << 12, (32767 << 12) + 4095, 32768 << 12, -32768 * 4096,
                                  -32768 * 4096 - 1, -1, 0, 4095, 4096, -4096, -4097};
    for (const int format : {0, outfmt::Unsigned}) {
        for (int count = 0; count <= 40; ++count) {
            std::vector<std::int32_t> in(static_cast<std::size_t>(count));
            for (auto& v : in)
                v = std::uniform_int_distribution<int>(0, 2)(rng) == 0
                        ? edges[std::uniform_int_distribution<int>(0, 12)(rng)]
                        : std::uniform_int_distribution<std::int32_t>(-200000000, 200000000)(rng);
            std::vector<std::uint8_t> out(static_cast<std::size_t>(2 * count + 2), 0xAB);
            convert16(in.data(), out.data(), count, format);
            for (int i = 0; i < count; ++i) {
                const int v = std::clamp(in[static_cast<std::size_t>(i)] >> 12, -32768, 32767) ^
                              ((format & outfmt::Unsigned) ? 0x8000 : 0);
                ASSERT_EQ(out[static_cast<std::size_t>(2 * i)], v & 0xFF) << count << " " << i;
                ASSERT_EQ(out[static_cast<std::size_t>(2 * i + 1)], (v >> 8) & 0xFF) << count << " " << i;
            }
            EXPECT_EQ(out[static_cast<std::size_t>(2 * count)], 0xAB);   // nothing written beyond
        }
    }
}

}  // namespace
}  // namespace trv
