// Damaged packed files go through the decompressors: every cut near the
// ends (and a sample of the others) and many random changes of valid
// files. Each answer is one the decompressor documents (0, -1, or the
// over-limit code), nothing comes out larger than the limit, a file whose
// chunks are checksummed (SQSH) is refused when cut, and an MMCMP result
// has the size its header promises. Under the sanitizer build the same
// runs show that nothing reads or writes outside the data.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "depack/encoders.h"
#include "depack/mmcmp.h"
#include "depack/powerpacker.h"
#include "depack/samples.h"
#include "depack/sqsh.h"
#include "support/test_names.h"

namespace trv::depack {
namespace {

using test::Bytes;
using Decoder = std::function<int(std::span<const std::uint8_t>, std::vector<std::uint8_t>&)>;

struct Subject {
    const char* name;
    Decoder decode;
    Bytes file;
    bool refusesEveryCut = false;          // the format can tell a short file
    std::size_t promisedSize = 0;          // what a cut file that unpacks gives (0: not fixed)
};
void PrintTo(const Subject& c, std::ostream* os) { *os << c.name; }

std::vector<Subject> subjects() {
    const Bytes wave = test::waveform(1500, 51), rnd = test::noise(300, 52);
    Bytes mixed = wave;
    mixed.insert(mixed.end(), rnd.begin(), rnd.end());
    const auto n = static_cast<std::uint32_t>(mixed.size());
    test::MmcmpHeader h;
    h.unpacked = n;
    // With the default size limit.
    const Decoder unpackPowerPacker = [](auto in, auto& out) { return depack::unpackPowerPacker(in, out); };
    const Decoder unpackSqsh = [](auto in, auto& out) { return depack::unpackSqsh(in, out); };
    const Decoder unpackMmcmp = [](auto in, auto& out) { return depack::unpackMmcmp(in, out); };
    return {
        {"PowerPacker", unpackPowerPacker, test::ppPack(mixed)},
        {"Sqsh", unpackSqsh, test::sqshFile({test::sqshPacked(wave), test::sqshStored(rnd)}, n), true},
        {"Mmcmp8", unpackMmcmp,
         test::mmcmpFile({test::mmcmpPackedBlock(mixed, test::mmcmp::Delta, {{0, 900}, {900, n - 900}})}, h), false, n},
        {"Mmcmp16", unpackMmcmp,
         test::mmcmpFile({test::mmcmpStoredBlock(Bytes(wave.begin(), wave.begin() + 100), 0),
                          test::mmcmpPackedBlock(Bytes(mixed.begin() + 100, mixed.end()), test::mmcmp::Sixteen,
                                                 {{100, n - 100}})},
                         h),
         false, n},
    };
}

class Garbled : public testing::TestWithParam<Subject> {};

// What any answer to a damaged file must look like.
void expectCleanAnswer(int result, const Bytes& out, const std::string& what) {
    EXPECT_TRUE(result == 0 || result == -1 || result == kOverLimit) << what << ": " << result;
    if (result == 0) EXPECT_LE(out.size(), kMaxUnpackedSize) << what;
}

TEST_P(Garbled, TruncatedFilesAreHandled) {
    const auto& s = GetParam();
    Bytes out;
    ASSERT_EQ(s.decode(s.file, out), 0);
    // Every cut near either end, where the headers and trailers are; a
    // sample of the cuts in between (each may allocate a full output).
    for (std::size_t cut = 0; cut < s.file.size(); ++cut) {
        if (cut >= 64 && cut + 64 < s.file.size() && cut % 13 != 0) continue;
        const Bytes part(s.file.begin(), s.file.begin() + static_cast<std::ptrdiff_t>(cut));
        testing::internal::CaptureStderr();
        const int result = s.decode(part, out);
        testing::internal::GetCapturedStderr();
        const std::string what = "cut " + std::to_string(cut);
        expectCleanAnswer(result, out, what);
        if (s.refusesEveryCut) EXPECT_NE(result, 0) << what;
        // A cut keeps the header (when it keeps anything): what is missing
        // comes out as zeros, at the promised size.
        if (result == 0 && s.promisedSize != 0) EXPECT_EQ(out.size(), s.promisedSize) << what;
    }
}

TEST_P(Garbled, ChangedBytesAreHandled) {
    const auto& s = GetParam();
    std::uint32_t x = 12345;
    auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
    Bytes out;
    for (int round = 0; round < 400; ++round) {
        Bytes copy = s.file;
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < changes; ++i) {
            // Header bytes are hit as often as the rest: they steer the most.
            const std::size_t at = (next() % 2) ? next() % 64 : next() % copy.size();
            copy[at % copy.size()] = static_cast<std::uint8_t>(next());
        }
        testing::internal::CaptureStderr();
        const int result = s.decode(copy, out);
        testing::internal::GetCapturedStderr();
        expectCleanAnswer(result, out, "round " + std::to_string(round));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Garbled, testing::ValuesIn(subjects()),
                         test::NameField{});

}  // namespace
}  // namespace trv::depack
