#include "depack/sqsh.h"

#include <gtest/gtest.h>

#include <string>

#include "depack/encoders.h"
#include "depack/samples.h"
#include "support/test_names.h"

namespace trv::depack {
namespace {

using test::Bytes;
using test::SqshChunk;

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Data whose matches need every distance code: a block repeated 100,
// 1000 and 5000 bytes later.
Bytes farRepeats() {
    const Bytes block = test::noise(60, 7);
    Bytes all = block;
    for (std::size_t gap : {40u, 900u, 4900u}) {
        const Bytes filler = test::waveform(gap, static_cast<unsigned>(gap));
        all.insert(all.end(), filler.begin(), filler.end());
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

struct RoundTrip {
    const char* name;
    std::vector<Bytes> pieces;  // one chunk each
    std::vector<bool> packed;   // per chunk
    bool matches = true;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SqshRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(SqshRoundTrip, UnpacksWhatWasPacked) {
    const auto& c = GetParam();
    std::vector<SqshChunk> chunks;
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
        chunks.push_back(c.packed[i] ? test::sqshPacked(c.pieces[i], c.matches) : test::sqshStored(c.pieces[i]));
    const Bytes expected = concat(c.pieces);
    Bytes out;
    ASSERT_EQ(unpackSqsh(test::sqshFile(chunks, static_cast<std::uint32_t>(expected.size())), out), 0);
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SqshRoundTrip,
    testing::Values(
        // A stored chunk of odd length: the next chunk follows right after it.
        RoundTrip{"AllStored", {test::noise(37, 1), test::noise(64, 2)}, {false, false}},
        RoundTrip{"FewLiterals", {Bytes{5, 9, 200}}, {true}, false},
        RoundTrip{"CodedLiteralWidths", {test::waveform(2000, 3)}, {true}, false},
        RoundTrip{"NoiseLiterals", {test::noise(500, 4)}, {true}, false},
        RoundTrip{"Matches", {test::waveform(3000, 5)}, {true}},
        RoundTrip{"AllDistanceCodes", {farRepeats()}, {true}},
        RoundTrip{"LongRuns", {Bytes(1000, 0x80)}, {true}},
        RoundTrip{"MixedChunks", {test::waveform(700, 6), test::noise(33, 8), test::waveform(900, 9)}, {true, false, true}}),
    test::NameField{});

// Hand-made stream: a match of 47 with distance 1 repeats the first byte.
TEST(Sqsh, LongestMatchRepeatsThePreviousByte) {
    test::MsbBits bits;
    bits.put(1, 1);       // match (fewer than eight literal groups so far)
    bits.put(15, 4);      // length 16 + 5 bits
    bits.put(31, 5);      // = 47
    bits.put(0, 2);       // distance 1 + 8 bits
    bits.put(0, 8);       // = 1
    Bytes data{0, 0, 0x11};
    data.insert(data.end(), bits.bytes().begin(), bits.bytes().end());
    Bytes out;
    ASSERT_EQ(unpackSqsh(test::sqshFile({{1, data, 48, false}}, 48), out), 0);
    EXPECT_EQ(out, Bytes(48, 0x11));
}

// A match that reaches before the start of the output fails the file.
TEST(Sqsh, ReferenceBeforeTheStartFails) {
    test::MsbBits bits;
    bits.put(1, 1);
    bits.put(0, 2);  // length 2
    bits.put(0, 2);
    bits.put(4, 8);  // distance 5, with one byte written
    Bytes data{0, 0, 0x11};
    data.insert(data.end(), bits.bytes().begin(), bits.bytes().end());
    Bytes out;
    EXPECT_EQ(unpackSqsh(test::sqshFile({{1, data, 3, false}}, 3), out), -1);
}

struct Damage {
    const char* name;
    Bytes file;
};
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

std::vector<Damage> damaged() {
    const Bytes a = test::waveform(600, 11), b = test::waveform(400, 12);
    const std::uint32_t total = 1000;
    const auto good = [&] { return std::vector<SqshChunk>{test::sqshPacked(a), test::sqshPacked(b)}; };
    auto badSum = good();
    badSum[1].badChecksum = true;
    auto badType = good();
    badType[0].type = 2;
    Bytes wrongName = test::sqshFile(good(), total);
    wrongName[11] = 'X';
    Bytes overLong = test::sqshFile(good(), total);
    overLong[7] += 1;  // L one byte longer than the file
    Bytes cut = test::sqshFile(good(), total);
    cut.resize(cut.size() - 10);
    auto overrun = good();
    overrun[1].unpacked = 400 + 200;  // the last chunk claims more than fits
    return {
        {"ChecksumOfSecondChunk", test::sqshFile(badSum, total)},
        {"ChunkType", test::sqshFile(badType, total)},
        {"PackerName", wrongName},
        {"LengthPastEnd", overLong},
        {"Truncated", cut},
        {"SizeLargerThanChunks", test::sqshFile(good(), total + 1)},
        {"SizeSmallerThanChunks", test::sqshFile(good(), total - 1)},
        // Two chunks give at most 2 x 65535 bytes: refused before the buffer is made.
        {"SizeFarBeyondWhatChunksGive", test::sqshFile(good(), 0x0FFFFFF0)},
        {"ChunkPastOutput", test::sqshFile(overrun, total)},
        {"HeaderOnly", Bytes{'X', 'P', 'K', 'F', 0, 0, 0, 8, 'S', 'Q', 'S', 'H', 0, 0, 0, 1}},
        {"ShortHeader", Bytes{'X', 'P', 'K', 'F'}},
    };
}

class SqshRejects : public testing::TestWithParam<Damage> {};

TEST_P(SqshRejects, TheWholeFile) {
    Bytes out{7};
    EXPECT_EQ(unpackSqsh(GetParam().file, out), -1);
    EXPECT_EQ(out, Bytes{7});
}

INSTANTIATE_TEST_SUITE_P(Files, SqshRejects, testing::ValuesIn(damaged()),
                         test::NameField{});

}  // namespace
}  // namespace trv::depack
