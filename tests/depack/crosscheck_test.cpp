// The test encoders and our decoders could share a misreading of a format.
// Debian's `ancient` (a general decompression tool for old Amiga and PC
// packers) decodes the same fixtures independently, when it is installed.
// (It also checks XPK header fields that the SQSH builder leaves at zero,
// so SQSH files are not compared here.)

#include <gtest/gtest.h>

#include "depack/encoders.h"
#include "depack/samples.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/test_names.h"

namespace trv::test {
namespace {

bool haveAncient() {
    platform::CaptureOptions o;
    o.outputLimit = 4096;
    o.discardErrors = true;
    return platform::runCapture({"ancient"}, o).status == platform::CaptureResult::Status::Finished;
}

struct Fixture {
    const char* name;
    Bytes packed;
    Bytes expected;
};
void PrintTo(const Fixture& c, std::ostream* os) { *os << c.name; }

std::vector<Fixture> fixtures() {
    const Bytes wave = waveform(3000, 41), rnd = noise(700, 42);
    Bytes mixed = wave;
    mixed.insert(mixed.end(), rnd.begin(), rnd.end());
    PpOptions literals;
    literals.matches = false;
    const Bytes b16 = [] {
        Bytes b;
        const Bytes w = waveform(800, 43);
        for (auto v : w) { b.push_back(v); b.push_back(static_cast<std::uint8_t>(v * 3)); }
        return b;
    }();
    const auto n16 = static_cast<std::uint32_t>(b16.size());
    MmcmpHeader h16;
    h16.unpacked = n16;
    MmcmpHeader h8;
    h8.unpacked = static_cast<std::uint32_t>(mixed.size());
    return {
        {"PowerPackerMatches", ppPack(mixed), mixed},
        {"PowerPackerLiterals", ppPack(rnd, literals), rnd},
        {"MmcmpBytesDelta", mmcmpFile({mmcmpPackedBlock(mixed, mmcmp::Delta, {{0, h8.unpacked}})}, h8), mixed},
        {"MmcmpWordsDelta", mmcmpFile({mmcmpPackedBlock(b16, mmcmp::Sixteen | mmcmp::Delta, {{0, n16}})}, h16), b16},
        {"MmcmpWords", mmcmpFile({mmcmpPackedBlock(b16, mmcmp::Sixteen, {{0, n16}})}, h16), b16},
    };
}

class CrossCheck : public testing::TestWithParam<Fixture> {};

TEST_P(CrossCheck, AnIndependentDecoderAgrees) {
    if (!haveAncient()) GTEST_SKIP() << "ancient is not installed";
    TempDir dir;
    writeFile(dir / "packed", GetParam().packed);
    platform::CaptureOptions o;
    o.outputLimit = 1 << 16;
    auto run = platform::runCapture({"ancient", "decompress", (dir / "packed").string(), (dir / "out").string()}, o);
    ASSERT_EQ(run.status, platform::CaptureResult::Status::Finished);
    EXPECT_EQ(readFile(dir / "out"), GetParam().expected) << std::string(run.output.begin(), run.output.end());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CrossCheck, testing::ValuesIn(fixtures()),
                         test::NameField{});

}  // namespace
}  // namespace trv::test
