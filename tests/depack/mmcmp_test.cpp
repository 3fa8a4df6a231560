#include "depack/mmcmp.h"

#include <gtest/gtest.h>

#include <string>

#include "depack/encoders.h"
#include "depack/samples.h"
#include "support/test_names.h"

namespace trv::depack {
namespace {

using test::Bytes;
using test::MmcmpBlock;
using test::MmcmpHeader;
namespace flag = test::mmcmp;

MmcmpHeader sized(std::uint32_t unpacked) {
    MmcmpHeader h;
    h.unpacked = unpacked;
    return h;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// 16-bit sample data with large jumps, so codes of every width and the
// escaped values near 0xFFFF appear.
Bytes samples16(std::size_t count, unsigned seed) {
    Bytes out;
    const Bytes wave = test::waveform(count, seed), rnd = test::noise(count, seed + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned v = (i % 50 < 40) ? static_cast<unsigned>(static_cast<std::int8_t>(wave[i]) * 200) & 0xFFFF
                                         : (rnd[i] << 8) | rnd[count - 1 - i];
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

struct RoundTrip {
    const char* name;
    Bytes data;      // the whole unpacked file
    unsigned flags;  // of the one packed block covering it in two sub-blocks
    unsigned initialWidth;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class MmcmpRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(MmcmpRoundTrip, UnpacksWhatWasPacked) {
    const auto& c = GetParam();
    const auto n = static_cast<std::uint32_t>(c.data.size());
    const std::uint32_t half = n / 2 & ~1u;
    const MmcmpBlock block = test::mmcmpPackedBlock(c.data, c.flags, {{0, half}, {half, n - half}}, c.initialWidth);
    Bytes out;
    ASSERT_EQ(unpackMmcmp(test::mmcmpFile({block}, sized(n)), out), 0);
    EXPECT_EQ(out, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MmcmpRoundTrip,
    testing::Values(RoundTrip{"Bytes", test::noise(1000, 1), 0, 0},
                    RoundTrip{"BytesDelta", test::waveform(1000, 2), flag::Delta, 7},
                    RoundTrip{"BytesWideStart", test::waveform(500, 3), 0, 4},
                    RoundTrip{"Words", samples16(600, 4), flag::Sixteen, 0},
                    RoundTrip{"WordsDelta", samples16(600, 5), flag::Sixteen | flag::Delta, 15},
                    RoundTrip{"WordsAbsolute", samples16(600, 6), flag::Sixteen | flag::Absolute, 9}),
    test::NameField{});

// Stored and packed blocks side by side, sub-blocks out of order.
TEST(Mmcmp, BlocksFillTheirOwnRanges) {
    const Bytes data = test::waveform(900, 21);
    std::vector<MmcmpBlock> blocks{
        test::mmcmpStoredBlock(slice(data, 0, 100), 0),
        test::mmcmpPackedBlock(slice(data, 500, 400), flag::Delta, {{500, 150}, {650, 250}}),
        test::mmcmpPackedBlock(slice(data, 100, 400), flag::Sixteen, {{300, 200}, {100, 200}}),
    };
    // The third block's sub-blocks are listed 300.. first: feed its bytes in that order.
    Bytes reordered = slice(data, 300, 200);
    const Bytes first = slice(data, 100, 200);
    reordered.insert(reordered.end(), first.begin(), first.end());
    blocks[2] = test::mmcmpPackedBlock(reordered, flag::Sixteen, {{300, 200}, {100, 200}});
    Bytes out;
    ASSERT_EQ(unpackMmcmp(test::mmcmpFile(blocks, sized(900)), out), 0);
    EXPECT_EQ(out, data);
}

// Code 0 in a 16-bit block without delta or absolute flag is 0x8000.
TEST(Mmcmp, SixteenBitCodeZeroIsTheMiddleValue) {
    MmcmpBlock block;
    block.flags = flag::Packed | flag::Sixteen;
    block.subBlocks = {{0, 8}};
    block.data = {0x00, 0x00};  // zero bits: width 0, value 0, again and again
    Bytes out;
    ASSERT_EQ(unpackMmcmp(test::mmcmpFile({block}, sized(16)), out), 0);
    EXPECT_EQ(out, (Bytes{0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Damage inside the blocks ends the unpacking; what was written stays and
// the rest keeps its zeros.
TEST(Mmcmp, DamagedBlocksEndEarlyWithZerosBehind) {
    const Bytes a = test::noise(64, 31), b = test::noise(64, 32);
    auto unpack = [](const Bytes& file) {
        Bytes out;
        EXPECT_EQ(unpackMmcmp(file, out), 0);
        return out;
    };
    Bytes expectA = a;
    expectA.resize(128, 0);

    // The second block's offset points past the end of the file.
    Bytes pastEnd = test::mmcmpFile({test::mmcmpStoredBlock(a, 0), test::mmcmpStoredBlock(b, 64)}, sized(128));
    pastEnd[28] = 0xFF;
    pastEnd[29] = 0xFF;
    EXPECT_EQ(unpack(pastEnd), expectA);

    // A sub-block reaching past the unpacked size ends its block.
    auto outside = test::mmcmpPackedBlock(b, 0, {{100, 64}});
    EXPECT_EQ(unpack(test::mmcmpFile({test::mmcmpStoredBlock(a, 0), outside}, sized(128))), expectA);

    // The end code stops a block before its sub-blocks are full.
    auto ended = test::mmcmpPackedBlock(slice(b, 0, 10), 0, {{64, 64}});
    Bytes expectEnded = expectA;
    std::copy(b.begin(), b.begin() + 10, expectEnded.begin() + 64);
    EXPECT_EQ(unpack(test::mmcmpFile({test::mmcmpStoredBlock(a, 0), ended}, sized(128))), expectEnded);

    // A stored block whose data runs off the end of the file copies what is there.
    Bytes cut = test::mmcmpFile({test::mmcmpStoredBlock(Bytes(300, 0x33), 0)}, sized(300));
    cut.resize(cut.size() - 20);
    Bytes expectCut(300, 0x33);
    std::fill(expectCut.end() - 20, expectCut.end(), 0);
    EXPECT_EQ(unpack(cut), expectCut);
}

// Blocks that all point at one sub-block spanning a large output would
// take hours one after the other; the unpacking stops once it has done
// more work than any well-formed file needs, before the last block here.
// The files are padded so that their size could fill the output.
TEST(Mmcmp, RepeatedBlocksCannotMultiplyTheWork) {
    constexpr std::uint32_t kSize = 4u << 20;
    MmcmpBlock zeros;
    zeros.flags = flag::Packed;
    zeros.subBlocks = {{0, kSize}};
    zeros.data = {0};
    auto padded = [](Bytes file) {
        file.resize(kSize / 16 + 1024, 0);
        return file;
    };
    Bytes file = test::mmcmpFile({zeros, test::mmcmpStoredBlock(Bytes(16, 'X'), 0)}, sized(kSize));
    const Bytes entry(file.begin() + 24, file.begin() + 28), last(file.begin() + 28, file.begin() + 32);
    Bytes table;
    for (int i = 0; i < 300; ++i) table.insert(table.end(), entry.begin(), entry.end());
    table.insert(table.end(), last.begin(), last.end());
    const auto tableAt = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), table.begin(), table.end());
    for (int k = 0; k < 4; ++k) file[18 + k] = static_cast<std::uint8_t>(tableAt >> (8 * k));
    file[12] = 301 & 0xFF;
    file[13] = 301 >> 8;
    Bytes out;
    ASSERT_EQ(unpackMmcmp(padded(file), out), 0);
    ASSERT_EQ(out.size(), kSize);
    EXPECT_EQ(out[0], 0);

    // The same last block right after one pass over the zeros does run.
    ASSERT_EQ(
        unpackMmcmp(padded(test::mmcmpFile({zeros, test::mmcmpStoredBlock(Bytes(16, 'X'), 0)}, sized(kSize))), out),
        0);
    EXPECT_EQ(out[0], 'X');
}

// The declared size is refused when the file is too small to fill it: a
// 256-byte file asking for the format's 128 MiB would otherwise be given it.
TEST(Mmcmp, SizeBeyondWhatTheFileCanFillIsRefused) {
    const Bytes file = test::mmcmpFile({test::mmcmpStoredBlock(Bytes(16, 5), 0)}, sized(16));
    ASSERT_EQ(file.size(), 256u);
    Bytes out{9};
    Bytes at = file;
    for (std::uint32_t unpacked : {16u * 256u, 16u * 256u + 1u, 0x8000000u}) {
        for (int k = 0; k < 4; ++k) at[14 + k] = static_cast<std::uint8_t>(unpacked >> (8 * k));
        EXPECT_EQ(unpackMmcmp(at, out), unpacked <= 16u * 256u ? 0 : -1) << unpacked;
    }
    EXPECT_EQ(out.size(), 16u * 256u);
}

struct BadHeader {
    const char* name;
    Bytes file;
};
void PrintTo(const BadHeader& c, std::ostream* os) { *os << c.name; }

std::vector<BadHeader> badHeaders() {
    const std::vector<MmcmpBlock> blocks{test::mmcmpStoredBlock(Bytes(32, 1), 0)};
    auto with = [&](auto change) {
        MmcmpHeader h = sized(32);
        change(h);
        return test::mmcmpFile(blocks, h);
    };
    Bytes noBlocks = test::mmcmpFile(blocks, sized(32));
    noBlocks[12] = 0;
    Bytes magic = test::mmcmpFile(blocks, sized(32));
    magic[7] = 'A';
    return {
        {"Under256Bytes", with([](MmcmpHeader& h) { h.minimumSize = 0; })},
        {"Magic", magic},
        {"HeaderSize13", with([](MmcmpHeader& h) { h.headerSize = 13; })},
        {"NoBlocks", noBlocks},
        {"Unpacked15", with([](MmcmpHeader& h) { h.unpacked = 15; })},
        {"UnpackedOverLimit", with([](MmcmpHeader& h) { h.unpacked = 0x8000001; })},
        {"TableAtEnd", with([](MmcmpHeader& h) { h.tableOverride = true; h.tableOffset = 256; })},
        {"TableNoRoom", with([](MmcmpHeader& h) { h.tableOverride = true; h.tableOffset = 253; })},
    };
}

class MmcmpRejects : public testing::TestWithParam<BadHeader> {};

TEST_P(MmcmpRejects, AHeaderThatBreaksARule) {
    Bytes out{9};
    EXPECT_EQ(unpackMmcmp(GetParam().file, out), -1);
    EXPECT_EQ(out, Bytes{9});
}

INSTANTIATE_TEST_SUITE_P(Files, MmcmpRejects, testing::ValuesIn(badHeaders()),
                         test::NameField{});

TEST(Mmcmp, SmallestSizeIsAccepted) {
    Bytes out;
    ASSERT_EQ(unpackMmcmp(test::mmcmpFile({test::mmcmpStoredBlock(Bytes(16, 5), 0)}, sized(16)), out), 0);
    EXPECT_EQ(out, Bytes(16, 5));
}

}  // namespace
}  // namespace trv::depack
