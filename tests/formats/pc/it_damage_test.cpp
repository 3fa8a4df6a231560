// Damaged Impulse Tracker files that load: what the loader makes of them
// stays within bounds and still plays. (The mutation sweep: the format
// table's tests.)
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/formats.h"
#include "support/it_builder.h"
#include "support/it_sample_encoder.h"
#include "support/loaded_player.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::ItPatternSpec;
using test::ItSampleSpec;
using test::ItSpec;

TEST(ItDamage, EveryChannelDisabled) {
    ItSpec spec;
    spec.pans.fill(0x80 | 32);
    ItSampleSpec s;
    s.data.assign(16, 0x20);
    spec.samples = {s};
    spec.orders = {0, 1, 0xFF};
    spec.patterns = {ItPatternSpec{.rows = 8, .cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1}}},
                     ItPatternSpec{.absent = true}};
    const auto run = test::runLoader(loadIt, test::buildIt(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    // The header's channels stay at the default four while the patterns are
    // read; what the patterns use then decides.
    EXPECT_EQ(m.header.channelCount, 1);
    ASSERT_GE(m.patterns[1].trackIndex.size(), 1u);
    EXPECT_EQ(m.tracks.at(static_cast<std::size_t>(m.patterns[0].trackIndex[0])).events[0].note, 49);
    EXPECT_EQ(m.tracks.at(static_cast<std::size_t>(m.patterns[1].trackIndex[0])).rows, 64);

    const auto played = test::loadAndPlay(loadIt, test::buildIt(spec));
    ASSERT_GE(played.loadResult, 0);
    EXPECT_EQ(played.playResult, 0);
}

TEST(ItDamage, SamplesSharingCompressedDataExpandNoMoreThanTheFileCould) {
    // Many sample headers name one short compressed stream and claim a huge
    // length; together they may not expand beyond what the file's size allows.
    ItSampleSpec packed;
    packed.flags = 1 | 8;
    packed.length = 0x7FFFFFFF;
    packed.data = test::packBlocks(test::encodeItSample({false, false}, std::vector<std::uint32_t>(64, 1), nullptr));
    ItSpec spec;
    spec.samples.assign(40, packed);
    test::ItLayout lay;
    auto bytes = test::buildIt(spec, &lay);
    for (std::size_t i = 1; i < lay.samples.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[lay.samples[i] + 72 + static_cast<std::size_t>(b)] = bytes[lay.samples[0] + 72 + static_cast<std::size_t>(b)];
    const auto run = test::runLoader(loadIt, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    std::uint64_t total = 0;
    for (int s = 0; s < run->module.header.sampleCount; ++s) total += static_cast<std::uint64_t>(run->module.samples[static_cast<std::size_t>(s)].length);
    EXPECT_LE(total, bytes.size() * 16 + 0x10000);
    // The first sample still gets what its data can give.
    EXPECT_GT(run->module.samples[0].length, 0x10000);
}

}  // namespace
}  // namespace trv
