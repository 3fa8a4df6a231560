// Farandole Composer modules built as files and loaded: the Module field
// by field, the effect table with its remembered vibrato depth and tempo,
// the sample map, the load report and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"
#include "support/pc_module_builders.h"

namespace trv {
namespace {

using test::FarSample;
using test::FarSpec;

using test::eventOf;

// Every data byte is slot + 1, so the first byte of a loaded patch tells which slot it came from:
// slot 2 gives 3. The length is in bytes, also for a sample later marked sixteenBit.
FarSample farSample(int slot, const std::string& name, int length) {
    FarSample s;
    s.slot = slot;
    s.name = name;
    s.data.assign(static_cast<std::size_t>(length), static_cast<std::uint8_t>(slot + 1));
    return s;
}

TEST(FarLoader, LoadsTheModuleFieldByField) {
    FarSpec spec;
    spec.defaultTempo = 3;
    spec.text = "a song text";
    spec.orders = {2, 0, 2};
    spec.patternRows = {4, 0, 8};   // pattern 1 is empty
    FarSample looped = farSample(0, "looped", 40);
    looped.loop = true;
    looped.loopStart = 8;
    looped.loopEnd = 40;
    FarSample wide = farSample(1, "wide", 32);
    wide.sixteenBit = true;
    spec.samples = {looped, wide, farSample(2, "third", 10)};
    // The 0x53 only sets a vibrato depth, so its own event is expected without an effect. It sits
    // in channel 15 of pattern 0 and the vibrato in channel 3 of pattern 2, so the depth has to
    // outlive both its channel and its pattern.
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 1, .instrument = 0, .volume = 0x02, .effect = 0x13},
                  {.pattern = 0, .row = 1, .channel = 15, .note = 0, .instrument = 2, .volume = 0x01, .effect = 0x53},
                  {.pattern = 2, .row = 7, .channel = 3, .note = 12, .instrument = 1, .volume = 0xF4, .effect = 0x62}};
    const auto run = test::runLoader(loadFar, test::buildFar(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 16);
    EXPECT_EQ(m.header.songLength, 3);
    // A stored tempo t plays as 480 / t, here 480 / 3 = 160.
    EXPECT_EQ(m.header.initialTempo, 160);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.patternCount, 3);
    // The empty pattern still takes its 16 tracks, 3 * 16 = 48 in all. Pattern 2 therefore starts
    // at track 32, and its channel 3 is track 35.
    EXPECT_EQ(m.header.trackCount, 48);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(m.patterns[0].rows, 4);
    EXPECT_EQ(m.patterns[1].rows, 0);
    EXPECT_EQ(m.patterns[2].rows, 8);
    EXPECT_EQ(m.patterns[2].trackIndex[3], 35);
    EXPECT_EQ(m.tracks[35].rows, 8);

    // Stored notes are raised by 36 and instrument numbers by 1, so note 1 with instrument 0
    // becomes 37 and 1.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{37, 1, 16, fx::PortaUp, 3, 0, 0}));
    // An instrument without a note is kept: the stored 2 becomes 3 while the note stays 0.
    EXPECT_EQ(eventOf(m, 0, 15, 1), (Event{0, 3, 0, 0, 0, 0, 0}));
    // The depth set by 0x53 goes into the vibrato of a later row.
    EXPECT_EQ(eventOf(m, 2, 3, 7), (Event{48, 2, 0x4F - 16, fx::Vibrato, 0x23, 0, 0}));

    EXPECT_EQ(m.header.instrumentCount, 3);
    EXPECT_EQ(m.instruments[0].name, "looped");
    EXPECT_EQ(m.instruments[0].subInstruments[0].volume, 255);
    EXPECT_EQ(m.samples[0], (Sample{"looped", 40, 8, 40, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"wide", 32, 0, 0, smp::Bits16}));
    EXPECT_EQ(run->options.maxVolume, 255);
    EXPECT_EQ(run->options.moduleType, "Farandole Composer 1.0");
    EXPECT_EQ(run->options.c4Rate, 8363);
    // An assertion that ends the test, because the next line dereferences the patch.
    ASSERT_NE(run->drivers.patch(2), nullptr);
    EXPECT_EQ(run->drivers.patch(2)->data[0], 3);   // each header is followed by its own data
}

// Each case loads a new file with a single cell, so no vibrato depth carries over: 0x62 gives
// 0x20, with depth 0.
TEST(FarLoader, EffectTable) {
    struct Case {
        int effect;
        std::uint8_t code, param;
    };
    // The tempo cases follow 480 / x: 0xF4 gives 120, and 0xF0, which has no quotient, gives no
    // effect. A slide up puts its doubled digit in the high half (0x73 gives 0x60), a slide down
    // in the low half; 0x8F would be 30 and is held at 15.
    const Case cases[] = {{0x05, 0, 0},           {0x1A, fx::PortaUp, 0x0A},     {0x23, fx::PortaDown, 3},
                          {0x34, fx::TonePorta, 4}, {0x47, 0, 0},               {0x55, 0, 0},
                          {0x62, fx::Vibrato, 0x20}, {0x73, fx::VolumeSlide, 0x60}, {0x8F, fx::VolumeSlide, 0x0F},
                          {0x91, 0, 0},           {0xC5, fx::Extended, 0x05},   {0xD1, 0, 0},
                          {0xF4, fx::SpeedTempo, 120}, {0xF1, fx::SpeedTempo, 255},   // 480 is beyond a tempo
                          {0xFF, fx::SpeedTempo, 33},                                // 32 would be a speed
                          {0xF0, 0, 0},
                          // Volume slides by twice x a tick, at most 15.
                          {0x71, fx::VolumeSlide, 0x20}, {0x77, fx::VolumeSlide, 0xE0}, {0x82, fx::VolumeSlide, 0x04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        FarSpec spec;
        spec.cells = {{.row = 2, .channel = 5, .effect = c.effect}};
        const auto run = test::runLoader(loadFar, test::buildFar(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 5, 2), (Event{0, 0, 0, c.code, c.param, 0, 0}));
    }
}

// The volume column's digit is stored one higher: 1..16 for 0..F. The
// loudest, 16, is a volume too and not a byte to swap.
TEST(FarLoader, VolumeColumn) {
    struct Case {
        std::uint8_t stored, volume;
    };
    // Up to 0x10 the volume is (stored - 1) * 16, with 0 and 1 both silent: 0x09 gives 8 * 16 =
    // 128. Larger bytes have their halves swapped first, so 0xF4 becomes 0x4F, and 79 - 16 = 63.
    // Swapping 0x10 as well would make it 0x01, and the loudest digit would fall silent.
    const Case cases[] = {{0x00, 0}, {0x01, 0}, {0x02, 16}, {0x09, 128}, {0x0F, 224}, {0x10, 240}, {0xF4, 0x3F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        FarSpec spec;
        spec.cells = {{.row = 1, .channel = 2, .volume = c.stored}};
        const auto run = test::runLoader(loadFar, test::buildFar(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 2, 1).volume, c.volume);
    }
}

// Files may keep bytes between the order block and the patterns: the
// header's length says where the patterns start.
TEST(FarLoader, PatternsStartAtTheHeaderLength) {
    FarSpec spec;
    spec.gapBeforePatterns = 40;
    spec.patternRows = {4};
    // The sample lies behind the patterns, so its length comes out right only if the gap shifts
    // everything after it too.
    spec.samples = {farSample(0, "after the patterns", 12)};
    spec.cells = {{.row = 0, .channel = 0, .note = 5, .instrument = 0, .volume = 0x10}};
    const auto run = test::runLoader(loadFar, test::buildFar(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 0, 0, 0), (Event{41, 1, 240, 0, 0, 0, 0}));
    EXPECT_EQ(run->module.samples[0].length, 12);
}

TEST(FarLoader, SampleMapWithGapsKeepsSlotNumbers) {
    FarSpec spec;
    spec.samples = {farSample(1, "one", 16), farSample(5, "five", 16)};
    const auto run = test::runLoader(loadFar, test::buildFar(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    // The count reaches up to the highest used slot, 5 + 1 = 6, and not just to the two samples
    // present. Unused slots stay as instruments without a sub-instrument, which keeps the numbers
    // stored in cells valid.
    EXPECT_EQ(run->module.header.instrumentCount, 6);
    EXPECT_EQ(run->module.instruments[0].subInstrumentCount, 0);
    EXPECT_EQ(run->module.instruments[1].name, "one");
    EXPECT_EQ(run->module.instruments[5].name, "five");
    EXPECT_EQ(run->module.instruments[5].subInstruments[0].sampleIndex, 5);
    ASSERT_NE(run->drivers.patch(5), nullptr);
    EXPECT_EQ(run->drivers.patch(5)->data[0], 6);
    EXPECT_EQ(run->drivers.patch(0), nullptr);
}

TEST(FarLoader, ZeroTempoOddPatternSizesAndRejections) {
    FarSpec spec;
    spec.defaultTempo = 0;
    spec.samples = {farSample(0, "s", 16)};
    auto file = test::buildFar(spec);
    auto run = test::runLoader(loadFar, file);
    ASSERT_EQ(run->result, ld::Loaded);
    // A stored tempo of 0 cannot divide 480, so the loader falls back to 125.
    EXPECT_EQ(run->module.header.initialTempo, 125);

    // The same bytes loaded a moment ago, so this one changed byte alone causes the refusal.
    file[3] = 0xFF;
    EXPECT_EQ(test::runLoader(loadFar, file)->result, ld::NotThisFormat);

    // A pattern size that is not whole rows: the sample map still follows the stored size.
    spec.defaultTempo = 4;
    // Built afresh, since the previous file still carries the changed byte.
    file = test::buildFar(spec);
    const std::size_t sizeAt = 98 + 259;
    // The pattern ends after its 2 leading bytes and 64 rows of 64 bytes: 98 + 771 + 2 + 4096 =
    // 4967.
    const std::size_t patternEnd = 98 + 771 + 2 + 64 * 64;
    // The new size is 2 + 4096 + 3 = 4101, or 0x1005, stored low byte first as 0x05 and 0x10.
    file[sizeAt] = static_cast<std::uint8_t>((2 + 64 * 64 + 3) & 0xFF);
    file[sizeAt + 1] = static_cast<std::uint8_t>((2 + 64 * 64 + 3) >> 8);
    // As many bytes go in as the size grew by. A loader that went on straight after the last whole
    // row would take these nines for the sample map.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(patternEnd), {9, 9, 9});
    run = test::runLoader(loadFar, file);
    ASSERT_EQ(run->result, ld::Loaded);
    // (4101 - 2) / 64 is 64 with 3 left over, and the remainder makes no row.
    EXPECT_EQ(run->module.patterns[0].rows, 64);
    EXPECT_EQ(run->module.instruments[0].name, "s");
}

TEST(FarLoader, Reports) {
    FarSpec spec;
    spec.title = "far";
    spec.text = "12345";
    spec.samples = {farSample(0, "s", 16)};
    const auto run = test::runLoader(loadFar, test::buildFar(spec), 1);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // The song text appears only as its length, 5 bytes, and not as words.
    EXPECT_EQ(err,
              "Module title   : far\n"
              "Module type    : Farandole Composer 1.0\n"
              "Module length  : 1 patterns\n"
              "Comment bytes  : 5\n"
              "Stored patterns: 1 .\n"
              "Instruments    : 1 .\n");
}

}  // namespace
}  // namespace trv
