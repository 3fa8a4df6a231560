#include "formats/common/bit_reader.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace trv {
namespace {

TEST(LsbBitReader, TakesEachByteLowestBitFirstAcrossByteBorders) {
    const std::array<std::uint8_t, 3> data{0xB5, 0x3C, 0x81};  // 1011'0101 0011'1100 1000'0001
    LsbBitReader in(data);
    EXPECT_EQ(in.bit(), 1u);
    EXPECT_EQ(in.bits(3), 0b010u);
    EXPECT_EQ(in.bits(8), 0xCBu);   // 0xB5's high nibble, then 0x3C's low nibble above it
    EXPECT_EQ(in.bits(12), 0x813u); // the rest, spanning two bytes
    EXPECT_FALSE(in.exhausted());
}

TEST(LsbBitReader, ReadsZerosPastTheEndAndSaysSo) {
    const std::array<std::uint8_t, 1> data{0xFF};
    LsbBitReader in(data);
    EXPECT_EQ(in.bits(6), 0x3Fu);
    EXPECT_FALSE(in.exhausted());
    EXPECT_EQ(in.bits(4), 0x3u);  // two bits left, two zero bits past the end
    EXPECT_TRUE(in.exhausted());
    EXPECT_EQ(in.bits(32), 0u);

    LsbBitReader empty(std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.bit(), 0u);
    EXPECT_TRUE(empty.exhausted());
}

TEST(LsbBitReader, ReadsAFullWord) {
    const std::array<std::uint8_t, 4> data{0x78, 0x56, 0x34, 0x12};
    LsbBitReader in(data);
    EXPECT_EQ(in.bits(32), 0x12345678u);
    EXPECT_FALSE(in.exhausted());
}

}  // namespace
}  // namespace trv
