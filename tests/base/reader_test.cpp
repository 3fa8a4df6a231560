/*
 * Checks the byte reader on six fixed bytes: integers in both byte orders, reads past the end, and
 * offsets that would leave the data or overflow.
 */
#include "base/reader.h"

#include <gtest/gtest.h>

#include <array>

namespace trv {
namespace {

const std::array<std::uint8_t, 6> kData{0x12, 0x34, 0x56, 0x78, 'A', 'B'};

TEST(Reader, ReadsBothByteOrders) {
    Reader r(kData);
    EXPECT_EQ(r.u16le(), 0x3412);
    r.seek(0);
    EXPECT_EQ(r.u16be(), 0x1234);
    r.seek(0);
    EXPECT_EQ(r.u32le(), 0x78563412u);
    r.seek(0);
    EXPECT_EQ(r.u32be(), 0x12345678u);
    EXPECT_FALSE(r.shortRead());
}

TEST(Reader, ReadPastEndYieldsZerosAndShortCount) {
    Reader r(kData);
    r.seek(4);
    std::array<std::uint8_t, 4> out{9, 9, 9, 9};
    // Only two bytes remain at offset 4, so the count is 2 and the other 9s must be overwritten
    // with zeros.
    EXPECT_EQ(r.read(out.data(), out.size()), 2u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{'A', 'B', 0, 0}));
    EXPECT_TRUE(r.shortRead());
    EXPECT_EQ(r.u32be(), 0u);
    EXPECT_TRUE(r.eof());
}

TEST(Reader, HostileSeeksLandAtTheEnd) {
    Reader r(kData);
    EXPECT_FALSE(r.seek(~0ull));
    EXPECT_EQ(r.tell(), kData.size());
    r.seek(2);
    EXPECT_FALSE(r.skip(INT64_MAX));
    EXPECT_EQ(r.tell(), kData.size());
    // From the end, 6 - 100 would be negative, so the position stops at 0.
    EXPECT_FALSE(r.skip(-100));
    EXPECT_EQ(r.tell(), 0u);
}

TEST(Reader, MagicAndSubReaderStayInside) {
    Reader r(kData);
    EXPECT_TRUE(r.bytesAtIs(4, "AB"));
    EXPECT_FALSE(r.bytesAtIs(5, "AB"));
    // Offset plus length wraps to 0 here, which a check of the sum alone would accept.
    EXPECT_FALSE(r.bytesAtIs(~0ull, "A"));
    Reader s = r.sub(4, 100);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(r.sub(~0ull - 1, 10).size(), 0u);
    EXPECT_EQ(r.text(6), std::string("\x12\x34\x56\x78" "AB"));
}

}  // namespace
}  // namespace trv
