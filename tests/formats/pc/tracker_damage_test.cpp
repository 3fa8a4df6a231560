// Damaged Scream Tracker 3 and Impulse Tracker files that load: what the
// loaders make of them stays within bounds and still plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/flags.h"
#include "support/it_builder.h"
#include "support/it_sample_encoder.h"
#include "support/loaded_player.h"
#include "support/single_loader_run.h"
#include "support/mutations.h"
#include "support/player_harness.h"
#include "support/s3m_builder.h"

namespace trv {
namespace {

using test::ItCell;
using test::ItPatternSpec;
using test::ItSampleSpec;
using test::ItSpec;

TEST(ItDamage, EveryChannelDisabled) {
    ItSpec spec;
    // 0x80 marks a channel as disabled and is set on top of the pan value 32, giving 160 for all
    // channels.
    spec.pans.fill(0x80 | 32);
    ItSampleSpec s;
    s.data.assign(16, 0x20);
    spec.samples = {s};
    spec.orders = {0, 1, 0xFF};
    // Pattern 0 uses just channel 0, and pattern 1 has an order entry but no data.
    spec.patterns = {ItPatternSpec{.rows = 8, .cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1}}},
                     ItPatternSpec{.absent = true}};
    const auto run = test::runLoader(loadIt, test::buildIt(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    // The header's channels stay at the default four while the patterns are
    // read; what the patterns use then decides.
    EXPECT_EQ(m.header.channelCount, 1);
    // Asserted first, since the lines below index entry 0 directly.
    ASSERT_GE(m.patterns[1].trackIndex.size(), 1u);
    // The file's note 60 becomes 49 in the model, 11 lower.
    EXPECT_EQ(m.tracks.at(static_cast<std::size_t>(m.patterns[0].trackIndex[0])).events[0].note, 49);
    // A pattern without data still gets a track, with 64 empty rows to play.
    EXPECT_EQ(m.tracks.at(static_cast<std::size_t>(m.patterns[1].trackIndex[0])).rows, 64);

    // Builds and loads the file afresh, this time to play it to the end.
    const auto played = test::loadAndPlay(loadIt, test::buildIt(spec));
    ASSERT_GE(played.loadResult, 0);
    EXPECT_EQ(played.playResult, 0);
}

TEST(ItDamage, SamplesSharingCompressedDataExpandNoMoreThanTheFileCould) {
    // Many sample headers name one short compressed stream and claim a huge
    // length; together they may not expand beyond what the file's size allows.
    ItSampleSpec packed;
    packed.flags = 1 | 8;
    // The largest signed 32-bit value. Forty such claims would ask for about 86 billion sample
    // frames from a tiny file.
    packed.length = 0x7FFFFFFF;
    // Just 64 values, encoded as 8-bit data with the older of the two compression schemes.
    packed.data = test::packBlocks(test::encodeItSample({false, false}, std::vector<std::uint32_t>(64, 1), nullptr));
    ItSpec spec;
    spec.samples.assign(40, packed);
    test::ItLayout lay;
    auto bytes = test::buildIt(spec, &lay);
    // Offset 72 in a sample header is its 32-bit data offset. Copying the first header's four
    // bytes into the other 39 makes them all name the same stream.
    for (std::size_t i = 1; i < lay.samples.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[lay.samples[i] + 72 + static_cast<std::size_t>(b)] = bytes[lay.samples[0] + 72 + static_cast<std::size_t>(b)];
    const auto run = test::runLoader(loadIt, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    // 64 bits wide, because the sum of forty lengths could overflow 32 bits if the limit failed.
    std::uint64_t total = 0;
    for (int s = 0; s < run->module.header.sampleCount; ++s) total += static_cast<std::uint64_t>(run->module.samples[static_cast<std::size_t>(s)].length);
    // The allowance is 16 times the file size plus 65536: a file of 4000 bytes may expand to
    // 129536 in total, over all samples together.
    EXPECT_LE(total, bytes.size() * 16 + 0x10000);
    // The first sample still gets what its data can give.
    EXPECT_GT(run->module.samples[0].length, 0x10000);
}

TEST(S3mDamage, EveryChannelOff) {
    test::S3mSpec spec;
    // Every channel is off, yet the pattern below still puts a note on channel 0. The song must
    // load and play to its end regardless.
    spec.channelSettings.fill(0xFF);
    test::S3mInstrument in;
    in.data.assign(32, 0x20);
    spec.instruments = {in};
    spec.patterns = {test::S3mPattern{{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}}};
    const auto played = test::loadAndPlay(loadS3m, test::buildS3m(spec));
    ASSERT_GE(played.loadResult, 0);
    EXPECT_EQ(played.playResult, 0);
}


// Fixtures that use every part of their format, damaged in every field: each
// mutant loads or is rejected with the format's codes; some of them play.
struct MutantRun {
    int loaded = 0;
    // Never more than loaded, as only mutants that loaded are candidates.
    int played = 0;
};

// Runs the loader on each mutant, requires one of the accepted result codes, and plays a thin
// selection of those that loaded. The counts let the caller check that enough of them got that
// far.
MutantRun loadMutants(LoaderFn loader, const std::vector<std::uint8_t>& original, std::initializer_list<int> accepted) {
    MutantRun counts;
    test::MutationPlan plan;
    // Set to the full length of the fixture, so no byte lies beyond the densely mutated part.
    plan.denseHeader = original.size();
    // Counts loaded mutants, not all of them. It drives both the choice of runs that keep patches
    // and the choice of those that play.
    int n = 0;
    test::forEachMutation(original, plan, [&](const std::string& label, const test::Bytes& damaged) {
        // Now and then the samples also go into the patch store and are uploaded.
        const auto run = test::runLoader(loader, damaged, {.keepPatches = n % 7 == 0});
        const bool ok = std::find(accepted.begin(), accepted.end(), run->result) != accepted.end();
        // A plain expectation, so one bad mutant is reported by its label and the rest still run.
        EXPECT_TRUE(ok) << label << ": " << run->result;
        if (run->result != ld::Loaded) return;
        ++counts.loaded;
        // Picks the 1st, 212th, 423rd and so on of the loaded mutants; the return only ends the
        // lambda, and the next mutant follows. At least 634 must load before a fourth one plays.
        if (n++ % 211 != 0) return;
        // The module is moved out of the run, so nothing may read run->module after this.
        test::PlayerHarness player(std::move(run->module), run->options.flags | flags::Interpolate);
        EXPECT_EQ(player.play(), 0) << label;
        ++counts.played;
    });
    return counts;
}

// Fills in both the old and the new instrument fields, so one description serves either version.
// The version also selects the sample compression scheme.
ItSpec richIt(int compatibleWith) {
    ItSpec spec;
    spec.compatibleWith = compatibleWith;
    spec.flags = 0x0D;
    spec.special = 1;
    spec.message = "msg\r";
    test::ItInstrumentSpec in;
    in.keyboard = test::ItInstrumentSpec::identityKeyboard(1);
    // Keys 70 and 71 lead to the two compressed samples and the others to sample 1. The patterns
    // play all three routes, with notes 60, 70 and 71.
    in.keyboard[70] = {70, 2};
    in.keyboard[71] = {71, 3};
    in.newNoteAction = 2;
    in.duplicateCheckType = 1;
    in.duplicateCheckAction = 2;
    in.fadeout = 64;
    in.filterCutoff = 0x80 | 40;
    // Points are given as value, then tick, while oldPoints further down has the tick first.
    in.envelopes[0] = {.flags = 1 | 2 | 4, .points = {{64, 0}, {32, 3}, {0, 6}}, .loopStart = 0, .loopEnd = 1,
                       .sustainStart = 1, .sustainEnd = 2};
    in.envelopes[1] = {.flags = 1, .points = {{-32, 0}, {32, 4}}};
    in.envelopes[2] = {.flags = 1 | 0x80, .points = {{0, 0}, {-20, 5}}};
    in.oldFlags = 1 | 2;
    in.oldPoints = {{0, 64}, {4, 10}};
    spec.instruments = {in};
    std::vector<std::uint32_t> wave;
    // The remainder keeps each value below 251, so the same wave fits 8-bit and 16-bit encoding.
    // It climbs by 37 and wraps: 0, 37, up to 222, then 8.
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<std::uint32_t>(i * 37 % 251));
    ItSampleSpec plain;
    plain.data.assign(64, 0x30);
    plain.flags = 1 | 0x10;
    plain.loopEnd = 64;
    ItSampleSpec packed8;
    packed8.flags = 1 | 8 | 0x40 | 0x10;
    packed8.length = 100;
    packed8.loopEnd = 100;
    packed8.data = test::packBlocks(test::encodeItSample({false, compatibleWith == 0x215}, wave, nullptr));
    // Inherits flags, length and loop from the 8-bit sample; flag 2 and the data must then change
    // together, or the header would disagree with the encoding.
    ItSampleSpec packed16 = packed8;
    packed16.flags |= 2;
    packed16.data = test::packBlocks(test::encodeItSample({true, compatibleWith == 0x215}, wave, nullptr));
    spec.samples = {plain, packed8, packed16};
    // 0xFE is skipped in playing and 0xFF ends the list, so pattern 1 follows pattern 0.
    spec.orders = {0, 0xFE, 1, 0xFF};
    spec.patterns = {
        ItPatternSpec{.rows = 8,
                      .cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1, .volume = 100, .command = 26, .param = 0x30},
                                {.row = 1, .channel = 1, .note = 70, .instrument = 1, .volume = 130, .command = 10, .param = 0x37},
                                {.row = 2, .channel = 0, .note = 71, .instrument = 1, .volume = 195, .command = 19, .param = 0x71},
                                {.row = 3, .channel = 0, .note = 0xFF},
                                {.row = 4, .channel = 3, .note = 60, .instrument = 1, .command = 4, .param = 0x0F},
                                {.row = 6, .channel = 0, .note = 0xFE}}},
        ItPatternSpec{.rows = 4, .cells = {{.row = 0, .channel = 2, .note = 61, .instrument = 1, .command = 1, .param = 3}}}};
    return spec;
}

TEST(ItDamage, MutatedFixturesLoadOrAreRejected) {
    // Old instruments with IT 2.14 samples, new ones with IT 2.15 samples.
    for (const int version : {0x100, 0x215}) {
        SCOPED_TRACE(version);
        // Only two results are accepted for IT; the S3M test also allows ld::Damaged.
        const auto counts = loadMutants(loadIt, test::buildIt(richIt(version)), {ld::Loaded, ld::NotThisFormat});
        // These minimums keep the test from passing when nearly every mutant is rejected.
        EXPECT_GT(counts.loaded, 1000);
        EXPECT_GT(counts.played, 3);
    }
}

TEST(S3mDamage, MutatedFixturesLoadOrAreRejected) {
    test::S3mSpec spec;
    spec.panTable = true;
    spec.pans[1] = 0x2C;
    test::S3mInstrument sample;
    sample.data.assign(96, 0x30);
    sample.flags = 1;
    sample.loopEnd = 96;
    // A copy with the same bytes and loop end; only flag 4 is added.
    test::S3mInstrument wide = sample;
    wide.flags = 1 | 4;
    test::S3mInstrument adlib;
    adlib.type = 2;
    adlib.registers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    spec.instruments = {sample, wide, adlib};
    // No 0xFF closes this list, and pattern 0 comes round again after the 0xFE marker.
    spec.orders = {0, 1, 0xFE, 0};
    // Instruments 1, 2 and 3 each get a note, so both sample kinds and the AdLib one are triggered
    // in play.
    spec.patterns = {test::S3mPattern{{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .volume = 40, .command = 10, .param = 0x37},
                                       {.row = 1, .channel = 1, .note = 0x52, .instrument = 2, .command = 19, .param = 0x8C},
                                       {.row = 2, .channel = 2, .note = 0x30, .instrument = 3, .command = 20, .param = 0x20},
                                       {.row = 5, .channel = 0, .note = 0xFE}}},
                     test::S3mPattern{{{.row = 0, .channel = 3, .note = 0x41, .instrument = 1, .command = 1, .param = 0x21}}}};
    const auto counts = loadMutants(loadS3m, test::buildS3m(spec), {ld::Loaded, ld::NotThisFormat, ld::Damaged});
    EXPECT_GT(counts.loaded, 1000);
    EXPECT_GT(counts.played, 3);
}

}  // namespace
}  // namespace trv
