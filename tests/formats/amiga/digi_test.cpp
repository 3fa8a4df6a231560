// DIGI Booster modules built as files and loaded: the Module field by
// field from plain and packed patterns, the effect filter, the corruption
// warning of packed patterns, the load report and refused files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/digi_writer.h"
#include "support/module_events.h"
#include "support/pcm_probe.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::DigiCell;
using test::DigiSample;
using test::DigiSpec;

using test::eventOf;

DigiSpec fieldSpec(bool packed) {
    DigiSpec spec;
    spec.channels = 6;
    spec.packed = packed;
    spec.patterns = 2;
    spec.orders = {1, 0, 1};
    spec.samples = {{.name = "pad", .data = Bytes{1, 2, 3, 4, 5, 6, 7, 8}, .loopStart = 2, .loopLength = 4, .volume = 40, .finetune = 0xFF},
                    {},
                    {.name = "hit", .data = Bytes{9, 9, 9, 9, 9, 9}, .loopStart = 100, .loopLength = 0, .volume = 64, .finetune = 0x83}};
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 0xC, .param = 0x20},
                  {.pattern = 0, .row = 63, .channel = 5, .period = 856, .instrument = 0x13, .effect = 0xA, .param = 0x04},
                  {.pattern = 1, .row = 7, .channel = 2, .period = 0, .instrument = 3, .effect = 0x1, .param = 0},
                  {.pattern = 1, .row = 8, .channel = 3, .period = 214, .instrument = 0, .effect = 0x8, .param = 0x80}};
    return spec;
}

TEST(DigiLoader, LoadsPlainAndPackedPatternsFieldByField) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        const auto run = test::runLoader(loadDigi, test::buildDigi(fieldSpec(packed)), {.keepPatches = true});
        EXPECT_EQ(run->reportText(), "");
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        EXPECT_EQ(m.header.channelCount, 6);
        EXPECT_EQ(m.header.patternCount, 2);
        EXPECT_EQ(m.header.trackCount, 12);
        EXPECT_EQ(m.header.songLength, 3);
        EXPECT_EQ(m.header.instrumentCount, 31);
        EXPECT_EQ(m.header.initialSpeed, 6);
        EXPECT_EQ(m.header.initialTempo, 125);
        EXPECT_EQ(m.header.flags, hdr::AmigaRange);
        EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{1, 0, 1, 0}));
        EXPECT_EQ(m.patterns[1].rows, 64);
        EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{6, 7, 8, 9, 10, 11}));
        EXPECT_EQ(m.tracks[11].rows, 64);

        EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 0x20, 0, 0}));
        EXPECT_EQ(eventOf(m, 0, 5, 63), (Event{37, 0x13, 0, fx::VolumeSlide, 0x04, 0, 0}));
        // The toolkit's clean-up: a slide without a parameter is none.
        EXPECT_EQ(eventOf(m, 1, 2, 7), (Event{0, 3, 0, 0, 0, 0, 0}));
        // The note pan is dropped.
        EXPECT_EQ(eventOf(m, 1, 3, 8), (Event{61, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(eventOf(m, 1, 0, 0), Event{});

        EXPECT_EQ(m.samples[0], (Sample{"pad", 8, 2, 6, smp::Loop}));
        EXPECT_EQ(m.samples[1], (Sample{"", 0, 0, 0, 0}));
        // A loop of no length after byte 100 still counts as a loop.
        EXPECT_EQ(m.samples[2], (Sample{"hit", 6, 100, 100, smp::Loop}));
        EXPECT_EQ(m.instruments[0].name, "pad");
        // Protracker's signed finetune nibble, in 1/128 semitone: F is -1/8
        // semitone; the high nibble is not read.
        EXPECT_EQ(m.instruments[0].subInstruments[0], (SubInstrument{.volume = 40, .pan = 128, .finetune = -16, .sampleIndex = 0}));
        EXPECT_EQ(m.instruments[1].subInstrumentCount, 0);
        EXPECT_EQ(m.instruments[2].subInstruments[0].finetune, 48);
        EXPECT_EQ(m.instruments[2].subInstruments[0].sampleIndex, 2);
        EXPECT_EQ(run->options.moduleType, "DIGI Booster V1.6");
        EXPECT_EQ(run->options.moduleName, "digi fixture");

        const Patch* pad = run->drivers.patch(0);
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(pad->data.begin(), pad->data.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        const Patch* hit = run->drivers.patch(2);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->data[0], 9);
    }
}

TEST(DigiLoader, EffectFilter) {
    struct Case {
        int effect, param;
        std::uint8_t code, out;
    };
    const Case cases[] = {
        {0x8, 0x40, 0, 0},                {0xE, 0x01, 0, 0},                {0xE, 0x31, 0, 0},
        {0xE, 0x82, 0, 0},                {0xE, 0x93, fx::Extended, 0x93},  {0xE, 0x40, fx::SetVolume, 0},  {0xE, 0x42, 0, 0},
        {0xE, 0x12, fx::Extended, 0x12},  {0xE, 0x23, fx::Extended, 0x23},  {0xE, 0x52, fx::Extended, 0x52},
        {0xE, 0x64, fx::Extended, 0x64},  {0xE, 0x71, fx::Extended, 0x71},  {0xE, 0xA1, fx::Extended, 0xA1},
        {0xE, 0xC3, fx::Extended, 0xC3},  {0xE, 0xD2, fx::Extended, 0xD2},  {0xE, 0xE1, fx::Extended, 0xE1},
        {0xE, 0xF0, fx::Extended, 0xF0},  {0x9, 0x10, fx::SampleOffset, 0x10}, {0xF, 0x03, fx::SpeedTempo, 0x03},
        {0x6, 0x00, fx::Vibrato, 0},      {0x0, 0x37, fx::Arpeggio, 0x37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " " << c.param);
        DigiSpec spec;
        spec.cells = {{.row = 1, .channel = 2, .effect = c.effect, .param = c.param}};
        const auto run = test::runLoader(loadDigi, test::buildDigi(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 2, 1), (Event{0, 0, 0, c.code, c.out, 0, 0}));
    }
}

TEST(DigiLoader, PackedSizesThatDisagreeWithTheMasksAreReported) {
    DigiSpec spec;
    spec.packed = true;
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1}, {.row = 9, .channel = 3, .period = 428, .instrument = 1}};
    struct Case {
        int error;
        std::string warning;
    };
    // One event fewer promised than the masks read: 0 - 1 in 16 bits.
    const Case cases[] = {{0, ""}, {-4, "WARNING! Corrupted file (w = 65535)"}, {8, "WARNING! Corrupted file (w = 2)"}};
    // An event takes 4 bytes, so an error of 8 promises two events too many and w ends at 2. The
    // warning does not stop the load.
    for (const Case& c : cases) {
        spec.packedSizeError = c.error;
        const auto run = test::runLoader(loadDigi, test::buildDigi(spec));
        EXPECT_EQ(run->reportText(), c.warning);
        ASSERT_EQ(run->result, ld::Loaded);
        // The last cell still arrives in each case, since the masks and not the stored size decide
        // how much is read.
        EXPECT_EQ(eventOf(run->module, 0, 3, 9).note, 49);
    }
    // Channels past the eighth have no mask bit and stay empty; a plain
    // pattern of nine channels is reported as short by a row of events.
    DigiSpec wide;
    wide.channels = 9;
    wide.cells = {{.row = 0, .channel = 8, .period = 428, .instrument = 1}};
    const auto run = test::runLoader(loadDigi, test::buildDigi(wide));
    // The nine channels promise 9 x 64 = 576 events and eight of them are read, 8 x 64 = 512,
    // which leaves 64.
    EXPECT_EQ(run->reportText(), "WARNING! Corrupted file (w = 64)");
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 0, 8, 0), Event{});
}

TEST(DigiLoader, ReportsSamplesPatternsAndSamples) {
    const auto run = test::runLoader(loadDigi, test::buildDigi(fieldSpec(true)), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Numbers in the sample table are hexadecimal: volume 40 prints as 28 and the loop start 100
    // as 0064. Empty slots get no line but keep their number, and the last line still counts all
    // 31.
    EXPECT_EQ(err,
              "Module title   : digi fixture\n"
              "Module type    : DIGI Booster V1.6\n"
              "Module length  : 3 patterns\n"
              "     Sample name                    Len  LBeg LEnd L Vol\n"
              "[ 0] pad                            0008 0002 0006 L V28\n"
              "[ 2] hit                            0006 0064 0064 L V40\n"
              "Stored patterns: 2 ..\n"
              "Stored samples : 31 ...............................\n");
}

TEST(DigiLoader, RefusesOtherFilesAndTooManyChannels) {
    Bytes other = test::buildDigi(DigiSpec{});
    // One letter of the signature in the wrong case is enough for a refusal.
    other[5] = 'b';
    EXPECT_EQ(test::runLoader(loadDigi, other)->result, ld::NotThisFormat);
    EXPECT_EQ(test::runLoader(loadDigi, Bytes(100, 0))->result, ld::NotThisFormat);
    DigiSpec many;
    many.channels = 65;
    // The signature matches here, so the answer is Damaged and not NotThisFormat. The next load
    // shows that 64 is the highest count accepted.
    EXPECT_EQ(test::runLoader(loadDigi, test::buildDigi(many))->result, ld::Damaged);
    many.channels = 64;
    EXPECT_EQ(test::runLoader(loadDigi, test::buildDigi(many))->result, ld::Loaded);
    // Only the header: every pattern and sample reads as empty.
    Bytes cut = test::buildDigi(fieldSpec(false));
    // The header still promises patterns and an 8-byte first sample, but no data follows it.
    cut.resize(1572);
    const auto run = test::runLoader(loadDigi, cut, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 0, 0, 0), Event{});
    EXPECT_EQ(run->drivers.patch(0), nullptr);
}

// A plain pattern holds channel 0's 64 rows, then channel 1's, and so on.
// The events are laid by hand here, so the writer's layout proves nothing.
TEST(DigiLoader, PlainPatternsAreStoredChannelByChannel) {
    constexpr std::size_t kPatternAt = 1572;
    DigiSpec spec;
    spec.channels = 2;
    spec.samples = {{.name = "after", .data = Bytes{7, 7, 7, 7}}};
    Bytes file = test::buildDigi(spec);
    // Writes the first two bytes of an event and leaves the effect bytes alone. Event 64 lands at
    // 1572 + 64 x 4 = 1828. The high nibble of the period is fixed at 1, so the caller passes only
    // its low byte.
    const auto put = [&file](int eventIndex, std::uint8_t period) {
        const std::size_t at = kPatternAt + static_cast<std::size_t>(eventIndex) * 4;
        file[at] = 0x11;      // instrument 0x10 | period high nibble 1
        file[at + 1] = period;
    };
    put(0, 0xAC);     // 0x1AC = 428
    put(1, 0x40);     // 0x140 = 320
    // Event 64 is the first one after channel 0's 64 rows. Were the data stored row by row, it
    // would be row 32 of channel 0, and event 1 would belong to channel 1.
    put(64, 0xC5);    // 0x1C5 = 453
    const auto run = test::runLoader(loadDigi, file, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(eventOf(m, 0, 0, 0).note, 49);   // C-3
    EXPECT_EQ(eventOf(m, 0, 0, 1).note, 54);   // F-3
    EXPECT_EQ(eventOf(m, 0, 1, 0).note, 48);   // B-2
    EXPECT_EQ(eventOf(m, 0, 1, 1), Event{});
    EXPECT_EQ(eventOf(m, 0, 0, 1).instrument, 0x10);

    // A channel past the eighth is stepped over: the samples still follow
    // the pattern where they lie.
    DigiSpec wide;
    wide.channels = 9;
    wide.cells = {{.row = 5, .channel = 7, .period = 428, .instrument = 1}};
    wide.samples = {{.name = "after", .data = Bytes{7, 7, 7, 7, 7, 7, 7, 7}}};
    const auto wideRun = test::runLoader(loadDigi, test::buildDigi(wide), {.keepPatches = true});
    EXPECT_EQ(wideRun->reportText(), "WARNING! Corrupted file (w = 64)");
    ASSERT_EQ(wideRun->result, ld::Loaded);
    EXPECT_EQ(eventOf(wideRun->module, 0, 7, 5).note, 49);
    ASSERT_NE(wideRun->drivers.patch(0), nullptr);
    // The sample starts after 9 x 256 bytes of pattern data. A loader that went on after the
    // eighth channel would take the ninth channel's events for sample data, and the first byte
    // would not be 7.
    EXPECT_EQ(wideRun->drivers.patch(0)->data[0], 7);
}

// Rendered: the second event of a plain pattern's data is row 1 of channel
// 0, so a note stored there sounds from row 1 on, not at once.
TEST(DigiRender, APlainPatternPlaysItsChannelsRowsInOrder) {
    constexpr int kRate = 22050;
    // Tempo 125 gives 50 ticks a second, so a tick is 441 frames and a row 6 x 441 = 2646.
    constexpr int kRowFrames = 6 * (kRate / 50);   // speed 6, tempo 125
    DigiSpec spec;
    spec.channels = 4;
    Bytes tone;
    // Samples are signed bytes, hence the cast of -100. The 4000 bytes hold 125 whole cycles of
    // 32, so the loop joins without a break.
    for (int i = 0; i < 4000; ++i) tone.push_back(static_cast<std::uint8_t>(i % 32 < 16 ? 100 : -100));
    spec.samples = {{.name = "square", .data = tone, .loopStart = 0, .loopLength = 4000, .volume = 64}};
    Bytes file = test::buildDigi(spec);
    const std::size_t second = 1572 + 4;
    file[second] = 0x01;          // instrument 0, period 0x1AC (C-3)
    file[second + 1] = 0xAC;
    file[second + 2] = 0x10;      // instrument 1
    const test::Rendering r = test::renderModule(file, "plain.digi", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    // The windows measured below must lie inside the rendered output.
    ASSERT_GT(r.pcm.size(), static_cast<std::size_t>(3 * kRowFrames));
    // Ten frames are left out on either side of the row boundary, so the check does not hang on
    // the exact frame where the note starts. Read row by row, the event would fall on row 0 of
    // channel 1 and sound here.
    EXPECT_EQ(test::peakLevel(r.pcm, 0, kRowFrames - 10), 0);
    EXPECT_GT(test::peakLevel(r.pcm, kRowFrames + 10, 2 * kRowFrames), 1000);
}

// Rendered: E41 leaves the note playing; E40 stops it.
TEST(DigiRender, OnlyE40StopsTheNote) {
    constexpr int kRate = 22050;
    constexpr int kRowFrames = 6 * (kRate / 50);
    DigiSpec spec;
    spec.packed = true;
    Bytes tone;
    for (int i = 0; i < 4000; ++i) tone.push_back(static_cast<std::uint8_t>(i % 32 < 16 ? 100 : -100));
    // The loop covers the whole sample, so the note cannot run out by itself and silence has to
    // come from the command.
    spec.samples = {{.name = "square", .data = tone, .loopStart = 0, .loopLength = 4000, .volume = 64}};
    spec.cells = {{.row = 0, .channel = 1, .period = 428, .instrument = 1},
                  {.row = 2, .channel = 1, .effect = 0xE, .param = 0x41},
                  {.row = 4, .channel = 1, .effect = 0xE, .param = 0x40}};
    const test::Rendering r = test::renderModule(test::buildDigi(spec), "stop.digi", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GT(r.pcm.size(), static_cast<std::size_t>(6 * kRowFrames));
    // Row 3 follows E41 and row 5 follows E40. The rows that hold the commands are not measured,
    // which leaves each a full row to take effect.
    EXPECT_GT(test::peakLevel(r.pcm, 3 * kRowFrames, 4 * kRowFrames), 1000);
    EXPECT_EQ(test::peakLevel(r.pcm, 5 * kRowFrames, 6 * kRowFrames), 0);
}

// Rendered: E93 plays the note again on the row's third tick. The sample
// lasts less than a tick, so the ticks between are silent.
TEST(DigiRender, E9xRetriggersTheNote) {
    constexpr int kRate = 22050;
    constexpr int kTickFrames = kRate / 50;
    DigiSpec spec;
    Bytes blip;
    for (int i = 0; i < 100; ++i) blip.push_back(static_cast<std::uint8_t>(i % 16 < 8 ? 100 : -100));
    spec.samples = {{.name = "blip", .data = blip, .volume = 64}};
    spec.cells = {{.row = 1, .channel = 0, .period = 428, .instrument = 1, .effect = 0xE, .param = 0x93}};
    const test::Rendering r = test::renderModule(test::buildDigi(spec), "retrigger.digi", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto tick = [&](int row, int t) { return static_cast<std::size_t>((row * 6 + t) * kTickFrames); };
    ASSERT_GT(r.pcm.size(), tick(3, 0));
    EXPECT_GT(test::peakLevel(r.pcm, tick(1, 0), tick(1, 1)), 1000);
    EXPECT_EQ(test::peakLevel(r.pcm, tick(1, 1) + 10, tick(1, 3)), 0);
    EXPECT_GT(test::peakLevel(r.pcm, tick(1, 3), tick(1, 4)), 1000);
    EXPECT_EQ(test::peakLevel(r.pcm, tick(1, 4) + 10, tick(2, 0)), 0);
}

}  // namespace
}  // namespace trv
