#include "depack/powerpacker.h"

#include <gtest/gtest.h>

#include <string>

#include "depack/encoders.h"
#include "depack/samples.h"
#include "support/test_names.h"

namespace trv::depack {
namespace {

using test::Bytes;
using test::PpOptions;

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

using test::waveform;

struct RoundTrip {
    const char* name;
    Bytes data;
    PpOptions options;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class PowerPackerRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PowerPackerRoundTrip, UnpacksWhatWasPacked) {
    const auto& c = GetParam();
    const Bytes packed = test::ppPack(c.data, c.options);
    Bytes out;
    ASSERT_EQ(unpackPowerPacker(packed, out), 0);
    EXPECT_EQ(out, c.data);
}

PpOptions literalsOnly() {
    PpOptions o;
    o.matches = false;
    return o;
}
PpOptions withEfficiency(std::array<std::uint8_t, 4> bits, unsigned padWords = 0) {
    PpOptions o;
    o.offsetBits = bits;
    o.padWords = padWords;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PowerPackerRoundTrip,
    testing::Values(RoundTrip{"OneByte", {0x42}, literalsOnly()},
                    RoundTrip{"LiteralsOnly", text("the quick brown fox jumps over the lazy dog"), literalsOnly()},
                    RoundTrip{"LongRunOfOneByte", Bytes(300, 0xAA), {}},
                    RoundTrip{"RepeatedPhrase", text("abcabcabcabc-xyzxyz-abcabcabcabc-xyz"), {}},
                    RoundTrip{"WaveformCommonSetting", waveform(3000, 1), withEfficiency({9, 10, 12, 13})},
                    RoundTrip{"WaveformNarrowOffsets", waveform(1500, 2), withEfficiency({9, 9, 9, 9})},
                    RoundTrip{"WaveformWideOffsets", waveform(1500, 3), withEfficiency({15, 15, 15, 15})},
                    // The last byte may ask to skip up to 255 bits first.
                    RoundTrip{"ManySkippedBits", waveform(200, 4), withEfficiency({9, 10, 12, 13}, 7)}),
    test::NameField{});

// A message is printed for every failure, and nothing is produced.
struct Rejection {
    const char* name;
    Bytes file;
    const char* message;
};
void PrintTo(const Rejection& c, std::ostream* os) { *os << c.name; }

Bytes withByte(Bytes b, std::size_t at, std::uint8_t v) {
    b.at(at) = v;
    return b;
}

std::vector<Rejection> rejections() {
    const Bytes good = test::ppPack(text("hello, hello, hello world"));
    PpOptions empty;
    empty.lengthOverride = true;
    empty.length = 0;
    // No stream at all: 100 bytes are asked of the 64 bits of the header.
    const Bytes noStream{'P', 'P', '2', '0', 10, 10, 10, 10, 0, 0, 100, 0};
    // A match straight away whose source lies past the end of a 4-byte output.
    Bytes badSource{'P', 'P', '2', '0', 9, 9, 9, 9};
    {
        // bits in reading order: 1 (match), 00 (kind 0), 9-bit offset 500
        std::vector<bool> bits{true, false, false};
        for (int i = 8; i >= 0; --i) bits.push_back((500 >> i) & 1);
        Bytes consumed(2, 0);
        const unsigned skip = 16 - static_cast<unsigned>(bits.size());
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) consumed[(i + skip) / 8] |= static_cast<std::uint8_t>(1u << ((i + skip) % 8));
        badSource.push_back(consumed[1]);
        badSource.push_back(consumed[0]);
        for (std::uint8_t b : {0, 0, 4}) badSource.push_back(b);
        badSource.push_back(static_cast<std::uint8_t>(skip));
    }
    Bytes odd = good;
    odd.push_back(0);
    return {
        {"OddSize", odd, "filesize not even..."},
        {"EfficiencyEight", withByte(good, 5, 8), "invalid efficiency..."},
        {"EfficiencySixteen", withByte(good, 7, 16), "invalid efficiency(?)..."},
        {"EightWinsOverSixteen", withByte(withByte(good, 4, 16), 6, 8), "invalid efficiency..."},
        {"TooShortForHeader", text("PP20"), "invalid efficiency..."},
        {"ZeroLength", test::ppPack(text("abc"), empty), "not a powerpacked file..."},
        {"StreamRunsPastStart", noStream, "error while decrunching data..."},
        {"MatchSourcePastEnd", badSource, "error while decrunching data..."},
    };
}

class PowerPackerRejects : public testing::TestWithParam<Rejection> {};

TEST_P(PowerPackerRejects, WithItsMessage) {
    const auto& c = GetParam();
    Bytes out{1, 2, 3};
    testing::internal::CaptureStderr();
    const int result = unpackPowerPacker(c.file, out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Files, PowerPackerRejects, testing::ValuesIn(rejections()),
                         test::NameField{});

// An unpacked length shorter than the stream: the run or match that would
// write before the start of the output ends the decoding successfully.
TEST(PowerPacker, WritingBeforeTheStartEndsDecoding) {
    PpOptions shortLiteral = literalsOnly();
    shortLiteral.lengthOverride = true;
    shortLiteral.length = 3;
    Bytes out;
    ASSERT_EQ(unpackPowerPacker(test::ppPack(text("ABCDEFGH"), shortLiteral), out), 0);
    EXPECT_EQ(out, text("FGH"));

    // Eight equal bytes pack as one literal and a match of seven.
    PpOptions shortMatch;
    shortMatch.lengthOverride = true;
    shortMatch.length = 4;
    ASSERT_EQ(unpackPowerPacker(test::ppPack(Bytes(8, 'A'), shortMatch), out), 0);
    EXPECT_EQ(out, Bytes(4, 'A'));
}

}  // namespace
}  // namespace trv::depack
