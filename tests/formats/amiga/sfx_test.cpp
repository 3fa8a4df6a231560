// SoundFX modules built as files and loaded: the Module field by field in
// both layouts, the effect table, the tempo from the timer delay, the load
// report, and files that only look like SoundFX from a distance (MOD and
// Soundtracker files with the tag in an instrument name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/mod_fixture.h"
#include "support/module_events.h"
#include "support/player_harness.h"
#include "support/sfx_writer.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::SfxCell;
using test::SfxSample;
using test::SfxSpec;

using test::eventOf;

SfxSpec fieldSpec(int slots) {
    SfxSpec spec;
    spec.sampleSlots = slots;
    spec.timerDelay = 20000;
    spec.samples = {{.name = "flute", .data = Bytes{1, 2, 3, 4, 5, 6, 7, 8}, .finetune = 0x0F, .volume = 50, .loopStart = 2, .loopLengthWords = 2},
                    {.name = "tiny", .data = Bytes{9, 9}, .finetune = 0x07, .volume = 64},
                    {.name = "drum", .data = Bytes{30, 31, 32, 33, 34, 35}, .finetune = 0xF7, .volume = 64, .loopLengthWords = 1}};
    spec.orders = {2, 0, 2};
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 6, .param = 0x10},
                  {.pattern = 2, .row = 63, .channel = 3, .period = 856, .instrument = 0x13, .effect = 2, .param = 0x30},
                  {.pattern = 1, .row = 5, .channel = 2, .period = 0, .instrument = 3, .effect = 5, .param = 0x02}};
    return spec;
}

TEST(SfxLoader, LoadsBothLayoutsFieldByField) {
    for (const int slots : {15, 31}) {
        SCOPED_TRACE(slots);
        const auto run = test::runLoader(loadSfx, test::buildSfx(fieldSpec(slots)), {.keepPatches = true});
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        EXPECT_EQ(run->options.moduleType, slots == 15 ? "SoundFX 1.3" : "SoundFX 2.0");
        EXPECT_EQ(m.header.instrumentCount, slots);
        EXPECT_EQ(m.header.sampleCount, slots);
        EXPECT_EQ(m.header.channelCount, 4);
        EXPECT_EQ(m.header.patternCount, 3);
        EXPECT_EQ(m.header.trackCount, 12);
        EXPECT_EQ(m.header.songLength, 3);
        EXPECT_EQ(m.header.initialSpeed, 6);
        EXPECT_EQ(m.header.initialTempo, 88);   // 1776930 / 20000
        EXPECT_EQ(m.header.flags, hdr::AmigaRange);
        EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{2, 0, 2, 0}));
        EXPECT_EQ(m.patterns[2].trackIndex, (std::vector<int>{8, 9, 10, 11}));
        EXPECT_EQ(m.patterns[2].rows, 64);

        EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 50 - 0x10, 0, 0}));
        EXPECT_EQ(eventOf(m, 2, 3, 63), (Event{37, 0x13, 0, fx::PortaDown, 3, 0, 0}));
        EXPECT_EQ(eventOf(m, 1, 2, 5), (Event{0, 3, 0, fx::SetVolume, 64, 0, 0}));
        EXPECT_EQ(eventOf(m, 1, 0, 0), Event{});

        EXPECT_EQ(m.samples[0], (Sample{"flute", 8, 2, 6, smp::Loop}));
        EXPECT_EQ(m.samples[1], (Sample{"tiny", 2, 0, 2, 0}));
        EXPECT_EQ(m.samples[2], (Sample{"drum", 6, 0, 2, 0}));
        EXPECT_EQ(m.instruments[0].subInstruments[0], (SubInstrument{.volume = 50, .pan = 128, .finetune = -16, .sampleIndex = 0}));
        EXPECT_EQ(m.instruments[1].subInstruments[0].finetune, 112);
        EXPECT_EQ(m.instruments[1].subInstrumentCount, 1);
        EXPECT_EQ(m.instruments[2].subInstruments[0].finetune, 112);
        EXPECT_EQ(m.instruments[3].subInstrumentCount, 0);

        // The two-byte sample has no data in the file: the next one follows the first.
        const Patch* flute = run->drivers.patch(0);
        ASSERT_NE(flute, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(flute->data.begin(), flute->data.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(run->drivers.patch(1), nullptr);
        const Patch* drum = run->drivers.patch(2);
        ASSERT_NE(drum, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(drum->data.begin(), drum->data.begin() + 6), (Bytes{30, 31, 32, 33, 34, 35}));
    }
}

// The patterns start right after the order list in the 15-sample layout
// and 4 bytes after it in the 31-sample one: an event stored at the first
// pattern byte is row 0 of channel 0.
TEST(SfxLoader, PatternsStartWhereEachLayoutPutsThem) {
    for (const auto& [slots, offset] : {std::pair{15, 660}, std::pair{31, 1208}}) {
        SCOPED_TRACE(slots);
        SfxSpec spec = fieldSpec(slots);
        spec.cells.clear();
        Bytes bytes = test::buildSfx(spec);
        const Bytes event{0x01, 0xAC, 0x16, 0x20};   // period 428, instrument 1, effect 6
        std::copy(event.begin(), event.end(), bytes.begin() + offset);
        const auto run = test::runLoader(loadSfx, bytes);
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 50 - 0x20, 0, 0}));
        EXPECT_EQ(eventOf(run->module, 0, 1, 0), Event{});
        EXPECT_EQ(eventOf(run->module, 0, 3, 63), Event{});
    }
}

// SoundFX 2.0 tags its 31-sample files "SO31"; a 31-sample file tagged
// "SONG" loads too, but "SO31" never marks the 15-sample layout.
TEST(SfxLoader, TagsOfTheTwoLayouts) {
    struct Case {
        int slots;
        const char* tag;
        int result;
    };
    const Case cases[] = {{15, "SONG", ld::Loaded}, {31, "SO31", ld::Loaded}, {31, "SONG", ld::Loaded}, {15, "SO31", ld::NotThisFormat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slots << " " << c.tag);
        SfxSpec spec = fieldSpec(c.slots);
        spec.tag = c.tag;
        const auto run = test::runLoader(loadSfx, test::buildSfx(spec));
        ASSERT_EQ(run->result, c.result);
        if (c.result == ld::Loaded) {
            EXPECT_EQ(run->module.header.sampleCount, c.slots);
        }
    }
}

// The volume commands count from the volume of the sample the row names
// (here 40), within 0..64; without a sample, or with one beyond the 15,
// they do nothing.
TEST(SfxLoader, EffectTable) {
    struct Case {
        int instrument, effect, param;
        std::uint8_t code, out;
    };
    const Case cases[] = {
        {0, 1, 0x37, fx::Arpeggio, 0x37},  {0, 2, 0x30, fx::PortaDown, 3},    {0, 2, 0x35, fx::PortaDown, 3},
        {0, 2, 0x05, fx::PortaUp, 5},      {0, 2, 0x00, 0, 0},                {1, 5, 0x04, fx::SetVolume, 44},
        {1, 5, 0x30, fx::SetVolume, 64},   {1, 5, 0x00, fx::SetVolume, 40},   {1, 6, 0x10, fx::SetVolume, 24},
        {1, 6, 0x50, fx::SetVolume, 0},    {0, 5, 0x04, 0, 0},                {0, 6, 0x10, 0, 0},
        {16, 5, 0x04, 0, 0},               {0, 0, 0x12, 0, 0},                {0, 3, 0x01, 0, 0},
        {0, 4, 0x01, 0, 0},                {0, 7, 0x11, 0, 0},                {0, 0xC, 0x20, 0, 0},
        {0, 0xF, 0x06, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.instrument << " " << c.effect << " " << c.param);
        SfxSpec spec;
        spec.samples = {{.name = "w", .data = Bytes(8, 1), .volume = 40}};
        spec.cells = {{.row = 3, .channel = 1, .instrument = c.instrument, .effect = c.effect, .param = c.param}};
        const auto run = test::runLoader(loadSfx, test::buildSfx(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 1, 3), (Event{0, static_cast<std::uint8_t>(c.instrument), 0, c.code, c.out, 0, 0}));
    }
}

// The volume commands as the player runs them: a note of a sample of
// volume 40 starts 8 lower (6 08); 5 03 on a row without a sample leaves
// it; with the sample named again it is 3 above the sample's volume.
TEST(SfxLoader, VolumeCommandsPlayFromTheSampleVolume) {
    SfxSpec spec;
    spec.samples = {{.name = "w", .data = Bytes(64, 0x40), .volume = 40, .loopStart = 0, .loopLengthWords = 32}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 6, .param = 0x08},
                  {.row = 1, .channel = 0, .effect = 5, .param = 0x03},
                  {.row = 2, .channel = 0, .instrument = 1, .effect = 5, .param = 0x03}};
    const auto run = test::runLoader(loadSfx, test::buildSfx(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    test::PlayerHarness player(std::move(run->module), run->options.flags);
    ASSERT_EQ(player.play(), 0);
    const std::vector<int> row0(6, 32), row2(6, 43);
    std::vector<int> expected = row0;
    expected.insert(expected.end(), row0.begin(), row0.end());
    expected.insert(expected.end(), row2.begin(), row2.end());
    EXPECT_EQ(player.trace(test::Probe::VoiceVolume, 18), expected);
}

// The marks SoundFX stores in place of a period and sample: STP (0xFFFE)
// silences the channel until its next note, PIC (0xFFFD) leaves the note
// sounding.
TEST(SfxLoader, StopAndPicMarks) {
    SfxSpec spec;
    spec.samples = {{.name = "w", .data = Bytes(64, 0x40), .volume = 40, .loopStart = 0, .loopLengthWords = 32}};
    // Period bits 0xFFE or 0xFFD with sample 0xF0 store the words 0xFFFE and 0xFFFD.
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1},
                  {.row = 1, .channel = 0, .period = 0xFFD, .instrument = 0xF0},
                  {.row = 2, .channel = 0, .period = 0xFFE, .instrument = 0xF0},
                  {.row = 3, .channel = 0, .period = 428, .instrument = 1}};
    const auto run = test::runLoader(loadSfx, test::buildSfx(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 0, 0, 1), Event{});
    EXPECT_EQ(eventOf(run->module, 0, 0, 2), (Event{0, 0, 0, fx::SetVolume, 0, 0, 0}));
    test::PlayerHarness player(std::move(run->module), run->options.flags);
    ASSERT_EQ(player.play(), 0);
    std::vector<int> expected(12, 40);
    expected.insert(expected.end(), 6, 0);
    expected.insert(expected.end(), 6, 40);
    EXPECT_EQ(player.trace(test::Probe::VoiceVolume, 24), expected);
}

TEST(SfxLoader, TempoComesFromTheTimerDelay) {
    struct Case {
        int delay, tempo;
    };
    // A delay of 0 plays at the default tempo; delays too short for the
    // player's tempo range play at its fastest.
    const Case cases[] = {{14212, 125}, {20000, 88}, {65535, 27}, {7000, 253}, {6969, 254}, {6968, 255}, {6000, 255}, {1, 255}, {0, 125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        SfxSpec spec;
        spec.timerDelay = c.delay;
        const auto run = test::runLoader(loadSfx, test::buildSfx(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(run->module.header.initialTempo, c.tempo);
        EXPECT_EQ(run->module.header.initialSpeed, 6);
    }
}

TEST(SfxLoader, ReportsInstrumentsPatternsAndSamples) {
    const auto run = test::runLoader(loadSfx, test::buildSfx(fieldSpec(15)), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module type    : SoundFX 1.3\n"
              "Module length  : 3 patterns\n"
              "     Instrument name        Len  LBeg LEnd L Vol Fin\n"
              "[ 0] flute                  0008 0002 0006 L  32 -1\n"
              "[ 1] tiny                   0002 0000 0002    40 +7\n"
              "[ 2] drum                   0006 0000 0002    40 +7\n"
              "Stored patterns: 3 ...\n"
              "Stored samples : 15 ..\n");
}

TEST(SfxLoader, TurnsAwayFilesThatOnlyCarryTheTag) {
    const Bytes good = test::buildSfx(fieldSpec(15));
    ASSERT_EQ(test::runLoader(loadSfx, good)->result, ld::Loaded);

    SfxSpec untagged = fieldSpec(15);
    untagged.tag = "SONX";
    EXPECT_EQ(test::runLoader(loadSfx, test::buildSfx(untagged))->result, ld::NotThisFormat);
    for (const int slots : {15, 31}) {
        SfxSpec longSong = fieldSpec(slots);
        longSong.songLength = 128;
        EXPECT_EQ(test::runLoader(loadSfx, test::buildSfx(longSong))->result, ld::NotThisFormat) << slots;
        // The patterns the orders name are not all in the file.
        Bytes cut = test::buildSfx(fieldSpec(slots));
        cut.resize(cut.size() - 14 - 1024);
        EXPECT_EQ(test::runLoader(loadSfx, cut)->result, ld::NotThisFormat) << slots;
        // Sample lengths no file of this size could hold.
        SfxSpec huge = fieldSpec(slots);
        huge.samples[2].length = 0x40000000;
        EXPECT_EQ(test::runLoader(loadSfx, test::buildSfx(huge))->result, ld::NotThisFormat) << slots;
    }
    // A file cut inside the sample data still loads.
    Bytes cut = good;
    cut.resize(cut.size() - 3);
    EXPECT_EQ(test::runLoader(loadSfx, cut)->result, ld::Loaded);

    // MOD files (with and without their tag) whose instrument names put the
    // tag where SoundFX keeps it: 60 (the 15-sample layout) and 124 (31,
    // either tag).
    struct Disguise {
        std::string signature, tagAt124;
    };
    for (const Disguise& d : {Disguise{"M.K.", "SONG"}, Disguise{"", "SONG"}, Disguise{"", "SO31"}}) {
        const std::string& signature = d.signature;
        test::ModFixture mod;
        mod.signature = signature;
        mod.instruments[0].lengthWords = 16;
        mod.instruments[0].data.assign(32, 5);
        mod.instruments[1].name = "0123456789SONG";
        mod.instruments[3].name = "abcdefghijklmn" + d.tagAt124;
        mod.set(0, 0, 0, test::ModCell{428, 1, 0, 0});
        const Bytes bytes = mod.build();
        ASSERT_TRUE(bytes[60] == 'S' && bytes[124] == 'S');
        EXPECT_EQ(test::runLoader(loadSfx, bytes)->result, ld::NotThisFormat) << signature;
        // Even with an empty title and silent instruments around the tag.
        test::ModFixture quiet = mod;
        quiet.title = "";
        for (auto& ins : quiet.instruments) ins.volume = 0;
        EXPECT_EQ(test::runLoader(loadSfx, quiet.build())->result, ld::NotThisFormat) << signature;
    }
}

}  // namespace
}  // namespace trv
