// The sample loop stores the family's samples in order, skips the short
// ones without reading them, and takes each from where its format says.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/common/sample_loop.h"
#include "mixer/patch.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

constexpr std::uint64_t kFarAway = 1000;

// Three samples of 6, 8 and 10 bytes, in a file of the bytes 1, 2, 3 ...
int loadThree(LoadContext& ctx, const protracker::SampleLoop& loop) {
    ctx.module.header.sampleCount = 3;
    ctx.module.samples.assign(3, Sample{});
    for (int i = 0; i < 3; ++i) ctx.module.samples[static_cast<std::size_t>(i)].length = 6 + 2 * i;
    protracker::readSamples(ctx, loop);
    return 0;
}

std::vector<std::uint8_t> counting() {
    std::vector<std::uint8_t> b(64);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i + 1);
    return b;
}

std::vector<int> firstBytes(const test::LoaderRun& run) {
    std::vector<int> first;
    for (int i = 0; i < 3; ++i) {
        const Patch* p = run.drivers.patch(i);
        first.push_back(p ? static_cast<std::int8_t>(p->data.at(0)) : -1);
    }
    return first;
}

TEST(SampleLoop, ShortSamplesAreNeitherReadNorStored) {
    const auto run = test::runLoader([](LoadContext& ctx) { return loadThree(ctx, {.minBytes = 6}); }, counting(),
                                     {.keepPatches = true});
    // The 6-byte sample is passed over: the next one starts at the first byte.
    EXPECT_EQ(firstBytes(*run), (std::vector<int>{-1, 1, 9}));
}

TEST(SampleLoop, SamplesWhereTheFormatPutsThem) {
    const auto run = test::runLoader(
        [](LoadContext& ctx) {
            static const std::vector<std::uint64_t> at = {20, 10};   // none for the third
            return loadThree(ctx, {.dataAt = at});
        },
        counting(), {.keepPatches = true});
    EXPECT_EQ(firstBytes(*run), (std::vector<int>{21, 11, -1}));
}

// Offsets from a hostile header are only seeked to, never trusted.
TEST(SampleLoop, DataBeyondTheFile) {
    const auto run = test::runLoader(
        [](LoadContext& ctx) {
            static const std::vector<std::uint64_t> at = {kFarAway, kFarAway, kFarAway};
            return loadThree(ctx, {.dataAt = at});
        },
        counting(), {.keepPatches = true});
    EXPECT_EQ(run->result, 0);
}

}  // namespace
}  // namespace trv
