// Ultra Tracker modules built as files and loaded: the Module field by
// field, the carried tone portamento, the version-dependent fields, the
// load report and rejected files.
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

using test::UltSample;
using test::UltSpec;

using test::eventOf;

// The size is in bytes even when the flags mark 16-bit data. In the flags, 4 stands for 16 bits, 8
// for a loop and 16 for a bidirectional loop. Loop points, volume and rate keep the defaults of
// UltSample unless the caller sets them.
UltSample ultSample(const std::string& name, int bytes, int flags) {
    UltSample s;
    s.name = name;
    s.data.assign(static_cast<std::size_t>(bytes), 0x21);
    s.flags = flags;
    return s;
}

TEST(UltLoader, LoadsTheModuleFieldByField) {
    UltSpec spec;
    spec.version = 4;
    spec.text = {"first line", "second line"};
    spec.orders = {1, 0};
    spec.channels = 3;
    spec.patterns = 2;
    spec.pans = {0, 15, 7};
    UltSample looped = ultSample("looped", 100, 8);
    looped.loopStart = 10;
    looped.loopEnd = 90;
    looped.volume = 200;
    UltSample wide = ultSample("wide", 64, 12);   // 32 samples of 16 bits
    wide.loopStart = 4;
    wide.loopEnd = 30;
    wide.rate = 16726;
    spec.samples = {looped, wide, ultSample("bidi only", 10, 16)};
    // Each inner list is one channel's stream through all patterns, 2 * 64 = 128 positions here.
    // The first event takes position 0 and the repeat of 70 takes 1 to 70, so the next lands on
    // 71. In the effects byte the high nibble goes with param1 and fills the first effect column,
    // the low nibble goes with param2 and fills the second: 0xC3 is volume 40 plus tone portamento
    // 0x10.
    spec.channelEvents = {
        {{.note = 25, .sample = 1, .effects = 0xC3, .param2 = 0x10, .param1 = 40}, {.repeat = 70}, {.note = 1, .sample = 2, .effects = 0xB9, .param2 = 0x20, .param1 = 0x0C}},
        {},
        {{.repeat = 127}, {.note = 60, .sample = 3, .effects = 0x56, .param2 = 1, .param1 = 2}}};
    const auto run = test::runLoader(loadUlt, test::buildUlt(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 3);
    EXPECT_EQ(m.header.patternCount, 2);
    // One track per pattern and channel, numbered pattern * channels + channel, so pattern 1 owns
    // tracks 3 to 5.
    EXPECT_EQ(m.header.trackCount, 6);
    EXPECT_EQ(m.header.songLength, 2);
    EXPECT_EQ(m.orders[0], 1);
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(m.channels[0].pan, 0);
    // Pan nibbles are multiplied by 17 here, so 15 reaches the full 255 and 7 becomes 119.
    EXPECT_EQ(m.channels[1].pan, 255);
    EXPECT_EQ(m.channels[2].pan, 119);

    // Stored notes are raised by 24: 25 becomes 49, and the 1 and 60 checked below become 25 and
    // 84.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 40, fx::TonePorta, 0x10}));
    // Position 71 (pattern 1, row 7): set pan 9 * 16 and an offset of 0x20 * 4.
    EXPECT_EQ(eventOf(m, 1, 0, 7), (Event{25, 2, 0, fx::SetNotePan, 0xC0, fx::SampleOffset, 0x80}));
    // Effects 5 and 6 are dropped; position 127 is pattern 1's last row.
    EXPECT_EQ(eventOf(m, 1, 2, 63), (Event{84, 3, 0, 0, 0, 0, 0}));

    EXPECT_EQ(m.instruments[0].name, "looped");
    EXPECT_EQ(m.instruments[0].subInstruments[0].volume, 200);
    EXPECT_EQ(m.samples[0], (Sample{"looped", 100, 10, 90, smp::Loop}));
    // The module counts length and loop points in bytes, so the loop from 4 to 30 of the 16-bit
    // sample becomes 8 to 60, while the 8-bit sample above keeps 10 and 90.
    EXPECT_EQ(m.samples[1], (Sample{"wide", 64, 8, 60, smp::Loop | smp::Bits16}));
    // 16726 is twice the base rate of 8363, which is one octave or 12 semitones.
    EXPECT_EQ(m.instruments[1].subInstruments[0].transpose, 12);   // 16726 Hz
    EXPECT_EQ(m.samples[2].flags, 0);                               // bidirectional alone: no loop
    EXPECT_EQ(run->options.maxVolume, 256);
    EXPECT_EQ(run->options.moduleType, "Ultra Tracker V0004");
    EXPECT_EQ(run->options.c4Rate, 8363);
    ASSERT_NE(run->drivers.patch(2), nullptr);
}

// An empty effect after a tone portamento continues it for at most 32 events. The portamento is on
// row 0 and the repeat covers rows 1 to 40, so rows 1 to 32 carry it and rows 33 to 40 are empty
// again. Effect 0 with a nonzero parameter is an arpeggio and is not replaced.
TEST(UltLoader, ToneProtamentoCarriesThroughEmptyEffects) {
    UltSpec spec;
    spec.patterns = 1;
    // 3xx, then 40 events with effect 0 and parameter 0, then one with a parameter.
    spec.channelEvents = {{{.effects = 0x30, .param1 = 8}, {.repeat = 40}, {.effects = 0x00, .param1 = 0x37}, {.effects = 0x00}},
                          {{.repeat = 0}, {.effects = 0x03, .param2 = 4}, {.repeat = 2}}};
    const auto run = test::runLoader(loadUlt, test::buildUlt(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(eventOf(m, 0, 0, 0).effect, fx::TonePorta);
    for (int row = 1; row <= 32; ++row) EXPECT_EQ(eventOf(m, 0, 0, row).effect, fx::TonePorta) << row;
    for (int row = 33; row <= 40; ++row) EXPECT_EQ(eventOf(m, 0, 0, row).effect, 0) << row;
    EXPECT_EQ(eventOf(m, 0, 0, 41), (Event{0, 0, 0, fx::Arpeggio, 0x37, 0, 0}));
    // The second column keeps its own counter; a repeat count of 0 stores once.
    EXPECT_EQ(eventOf(m, 0, 1, 0), Event{});
    EXPECT_EQ(eventOf(m, 0, 1, 1).effect2, fx::TonePorta);
    EXPECT_EQ(eventOf(m, 0, 1, 2).effect2, fx::TonePorta);
    EXPECT_EQ(eventOf(m, 0, 1, 3).effect2, fx::TonePorta);
    // A portamento in the second column must not leak into the first.
    EXPECT_EQ(eventOf(m, 0, 1, 2).effect, 0);
}

// The volume slide moves by 64ths of the full volume, four of the player's
// units of Ultra Tracker's 0..255, in either column.
TEST(UltLoader, VolumeSlideStepsInSixtyFourths) {
    struct Case {
        int param;
        std::uint8_t expected;
    };
    // Each nibble is multiplied by 4 and limited to 15 on its own. 0x21 becomes 0x84, whereas 0x04
    // would give 16 and stops at 0x0F, and 0xF0 stays 0xF0.
    const Case cases[] = {{0x10, 0x40}, {0x03, 0x0C}, {0x04, 0x0F}, {0xF0, 0xF0}, {0x21, 0x84}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        UltSpec spec;
        // Effect A is placed in both columns with the same parameter, so a single event checks the
        // scaling of each.
        spec.channelEvents = {{{.effects = 0xAA, .param2 = c.param, .param1 = c.param}}};
        const auto run = test::runLoader(loadUlt, test::buildUlt(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 0, 0), (Event{0, 0, 0, fx::VolumeSlide, c.expected, fx::VolumeSlide, c.expected}));
    }
}

TEST(UltLoader, VersionDependentFields) {
    for (int version = 1; version <= 4; ++version) {
        // The trace names the version in a failure message, which matters because a failed ASSERT
        // ends the whole test and leaves the later versions unchecked.
        SCOPED_TRACE(version);
        UltSpec spec;
        spec.version = version;
        spec.channels = 4;
        spec.pans = {15, 0, 3, 15};
        UltSample s = ultSample("s", 40, 0);
        s.rate = 16726;
        spec.samples = {s, ultSample("after", 20, 0)};
        spec.channelEvents = {{{.note = 1, .sample = 2}}};
        const auto run = test::runLoader(loadUlt, test::buildUlt(spec), {.keepPatches = true});
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        // The record size and pan bytes moved everything after them.
        EXPECT_EQ(m.instruments[1].name, "after");
        EXPECT_EQ(eventOf(m, 0, 0, 0).instrument, 2);
        const std::vector<int> pans{m.channels[0].pan, m.channels[1].pan, m.channels[2].pan, m.channels[3].pan};
        // From version 3 on the pans come from the file, 3 * 17 = 51 among them. Earlier versions
        // get a fixed left, right, right, left layout; the pans in the spec differ from it on
        // every channel, so the two sources cannot be confused.
        EXPECT_EQ(pans, version >= 3 ? (std::vector<int>{255, 0, 51, 255}) : (std::vector<int>{0, 255, 255, 0}));
        // The sample rate only counts from version 4 on; in earlier versions the transpose stays 0
        // although the spec sets a rate.
        EXPECT_EQ(m.instruments[0].subInstruments[0].transpose, version >= 4 ? 12 : 0);
        ASSERT_NE(run->drivers.patch(1), nullptr);
    }
}

TEST(UltLoader, RejectsOtherFilesAndUnknownVersions) {
    UltSpec spec;
    test::Bytes file = test::buildUlt(spec);
    // Byte 14 is the version digit in the signature. An unknown digit after a matching signature
    // is reported as Damaged. The digit is put back to 4 before the first letter is changed, so
    // the second result depends on the signature alone.
    file[14] = '5';
    EXPECT_EQ(test::runLoader(loadUlt, file)->result, ld::Damaged);
    file[14] = '4';
    file[0] = 'N';
    EXPECT_EQ(test::runLoader(loadUlt, file)->result, ld::NotThisFormat);
}

TEST(UltLoader, ReportsPatternsAndSamples) {
    UltSpec spec;
    spec.version = 2;
    spec.channels = 2;
    spec.patterns = 3;
    spec.samples = {ultSample("s", 16, 0)};
    const auto run = test::runLoader(loadUlt, test::buildUlt(spec), 1);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // The progress dots follow the counts, three for the patterns and one for the sample.
    EXPECT_EQ(err,
              "Module title   : ult fixture\n"
              "Module type    : Ultra Tracker V0002\n"
              "Stored patterns: 3 ...\n"
              "Stored samples : 1 .\n");
}

}  // namespace
}  // namespace trv
