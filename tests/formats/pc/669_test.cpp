// Composer 669 modules built as files and loaded: the Module field by
// field, the command table, the per-pattern speed and break rows, the load
// report and rejected files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/module_events.h"
#include "support/pcm_probe.h"
#include "support/single_loader_run.h"
#include "support/pc_module_builders.h"

namespace trv {
namespace {

using test::Sample669;
using test::Spec669;

using test::eventOf;

Sample669 sample669(const std::string& name, int length, std::uint32_t loopEnd) {
    Sample669 s;
    s.fileName = name;
    s.data.assign(static_cast<std::size_t>(length), 0x20);
    s.loopStart = loopEnd < 0xFFFFF ? 2 : 0;
    s.loopEnd = loopEnd;
    return s;
}

TEST(Composer669Loader, LoadsTheModuleFieldByField) {
    Spec669 spec;
    spec.patterns = 2;
    spec.orders = {1, 0, 2, 3, 1};   // 2 (the pattern count) still counts; 3 ends the song
    spec.speeds = {5, 3};
    spec.breakRows = {63, 20};
    spec.samples = {sample669("loop.smp", 60, 50), sample669("noloop.smp", 10, 0xFFFFF), sample669("two", 2, 0xFFFFF)};
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .b0 = (36 << 2) | 1, .b1 = 0x2A, .b2 = 0x05},  // porta up 5
                  {.pattern = 0, .row = 1, .channel = 7, .b0 = 0xFE, .b1 = 0x05, .b2 = 0xFF},          // volume only
                  {.pattern = 1, .row = 20, .channel = 1, .b0 = 0x00, .b1 = 0x0F, .b2 = 0x43},          // vibrato
                  {.pattern = 1, .row = 5, .channel = 3, .b0 = 0xFF, .b1 = 0x00, .b2 = 0x5A}};         // speed 10
    const auto run = test::runLoader(load669, test::build669(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 8);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.trackCount, 16);
    EXPECT_EQ(m.header.initialTempo, 80);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.flags & hdr::LinearPeriods, hdr::LinearPeriods);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0, 2}));

    // The speed on row 0 of channel 0, the break on channel 1 at the break row.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{61, 0x13, 41, fx::PortaUp, 10, fx::SpeedTempo, 5}));
    EXPECT_EQ(eventOf(m, 0, 1, 63).effect2, fx::PatternBreak);
    EXPECT_EQ(eventOf(m, 1, 0, 0), (Event{0, 0, 0, 0, 0, fx::SpeedTempo, 3}));
    EXPECT_EQ(eventOf(m, 1, 1, 20), (Event{25, 1, 61, fx::Vibrato, 0x83, fx::PatternBreak, 0}));
    EXPECT_EQ(eventOf(m, 0, 7, 1), (Event{0, 0, 21, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 3, 5), (Event{0, 0, 0, fx::SpeedTempo, 10, 0, 0}));

    EXPECT_EQ(m.instruments[0].name, "loop.smp");
    EXPECT_EQ(m.instruments[0].subInstruments[0].volume, 64);
    EXPECT_EQ(m.samples[0], (Sample{"loop.smp", 60, 2, 50, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"noloop.smp", 10, 0, 0, 0}));
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 1);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(m.channels[static_cast<std::size_t>(c)].pan, 255 * (c % 2));
    EXPECT_EQ(run->options.moduleType, "669");
    EXPECT_EQ(run->options.moduleName, "");
    // Unsigned data; the two-byte sample makes no patch.
    ASSERT_NE(run->drivers.patch(1), nullptr);
    EXPECT_EQ(run->drivers.patch(1)->data[0], 0xA0);
    EXPECT_EQ(run->drivers.patch(1)->mode & patchmode::Unsigned, patchmode::Unsigned);
    EXPECT_EQ(run->drivers.patch(2), nullptr);
}

TEST(Composer669Loader, CommandTable) {
    struct Case {
        int b2;
        std::uint8_t effect, param;
    };
    const Case cases[] = {{0x03, fx::PortaUp, 6},    {0x13, fx::PortaDown, 6}, {0x27, fx::TonePorta, 7},
                          {0x31, 0xFF, 0}, {0x4F, fx::Vibrato, 0x8F}, {0x50, fx::SpeedTempo, 0},
                          {0x6A, 0xFF, 0},            {0xE1, 0xFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b2);
        Spec669 spec;
        spec.cells = {{.row = 3, .channel = 4, .b0 = 0xFF, .b2 = c.b2}};
        const auto run = test::runLoader(load669, test::build669(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 4, 3), (Event{0, 0, 0, c.effect, c.param, 0, 0}));
    }
}

TEST(Composer669Loader, ExtendedTagAndRejections) {
    Spec669 spec;
    spec.tag = "JN";
    auto run = test::runLoader(load669, test::build669(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->options.moduleType, "Extended 669 (UNIS)");

    spec.tag = "if";
    test::Bytes noEnd = test::build669(spec);
    noEnd[113 + 127] = 0;   // the last order entry must be 0xFF
    EXPECT_EQ(test::runLoader(load669, noEnd)->result, ld::NotThisFormat);
    spec.tag = "IF";
    EXPECT_EQ(test::runLoader(load669, test::build669(spec))->result, ld::NotThisFormat);
}

TEST(Composer669Loader, BreakRowPastThePatternIsIgnored) {
    Spec669 spec;
    spec.breakRows = {200};
    const auto run = test::runLoader(load669, test::build669(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    for (int row = 0; row < 64; ++row) EXPECT_NE(eventOf(run->module, 0, 1, row).effect2, fx::PatternBreak);
}

TEST(Composer669Loader, TinySamplesKeepTheNextSampleInPlace) {
    Spec669 spec;
    Sample669 tiny = sample669("tiny", 2, 0xFFFFF);
    tiny.data = {0x7F, 0x7F};
    Sample669 next = sample669("next", 8, 0xFFFFF);
    next.data = {1, 2, 3, 4, 5, 6, 7, 8};
    spec.samples = {tiny, next};
    const auto run = test::runLoader(load669, test::build669(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    ASSERT_NE(run->drivers.patch(1), nullptr);
    EXPECT_EQ(run->drivers.patch(1)->data[0], 0x81);   // 1, stored unsigned
}

TEST(Composer669Loader, ReportsMessageInstrumentsPatternsAndSamples) {
    Spec669 spec;
    spec.samples = {sample669("loop.smp", 60, 50), sample669("", 1, 0xFFFFF)};
    const auto run = test::runLoader(load669, test::build669(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module type    : 669\n"
              "Module length  : 1 patterns\n"
              "| line one                            \n"
              "| line two                            \n"
              "| line three                          \n"
              "Instruments    : 2\n"
              "     Instrument     Len  LBeg LEnd L\n"
              "[ 0] loop.smp       003c 0002 0032 L\n"
              "Stored patterns: 1 .\n"
              "Stored samples : 2 .\n");
}

// A slide, tone portamento or vibrato keeps running on the rows after the
// one that gave it, until a new note, another command or the pattern's end;
// a volume-only event leaves it running.
TEST(Composer669Loader, SlidesRunOnUntilANoteOrAnotherCommand) {
    constexpr std::uint8_t kNone = 0;
    struct Case {
        const char* what;
        int b0, b1, b2;              // the row-5 event on channel 0
        std::uint8_t effect, param;  // what row 6 (empty) plays
    };
    const Case cases[] = {
        {"empty", 0xFF, 0x00, 0xFF, fx::PortaUp, 6},
        {"volume only", 0xFE, 0x08, 0xFF, fx::PortaUp, 6},
        {"new note", 36 << 2, 0x0F, 0xFF, kNone, 0},
        {"another slide", 0xFF, 0x00, 0x12, fx::PortaDown, 4},
        {"set speed", 0xFF, 0x00, 0x53, kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spec669 spec;
        spec.patterns = 2;
        spec.orders = {0, 1};
        spec.speeds = {6, 6};
        spec.breakRows = {63, 63};
        spec.cells = {{.row = 0, .channel = 0, .b0 = 36 << 2, .b1 = 0x0F, .b2 = 0xFF},
                      {.row = 2, .channel = 0, .b0 = 0xFF, .b2 = 0x03},   // porta up 3
                      {.row = 5, .channel = 0, .b0 = c.b0, .b1 = c.b1, .b2 = c.b2},
                      {.row = 4, .channel = 3, .b0 = 0xFF, .b2 = 0x4A}};   // vibrato into the pattern's end
        const auto run = test::runLoader(load669, test::build669(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        EXPECT_EQ(eventOf(m, 0, 0, 3).effect, fx::PortaUp);
        EXPECT_EQ(eventOf(m, 0, 0, 4).param, 6);
        EXPECT_EQ(eventOf(m, 0, 0, 6).effect, c.effect);
        EXPECT_EQ(eventOf(m, 0, 0, 6).param, c.param);
        EXPECT_EQ(eventOf(m, 0, 0, 63).effect, c.effect);
        EXPECT_EQ(eventOf(m, 0, 3, 63), (Event{0, 0, 0, fx::Vibrato, 0x8A, 0, 0}));
        // Nothing runs on into the next pattern.
        EXPECT_EQ(eventOf(m, 1, 0, 0).effect, kNone);
        EXPECT_EQ(eventOf(m, 1, 3, 0).effect, kNone);
    }
}

// Rendered: a portamento given once goes on rising row after row, and a
// tone portamento given once reaches its note an octave up.
TEST(Composer669Render, OneSlideCommandCarriesTheNoteAlong) {
    constexpr int kRate = 22050;
    constexpr int kTickFrames = kRate / 32;   // tempo 80
    constexpr int kSpeed = 6;
    const auto frequencyAtRow = [](const test::Rendering& r, int row) {
        const auto start = static_cast<std::size_t>((row * kSpeed + 2) * kTickFrames);
        return test::crossingFrequency(r.pcm, kRate, start, start + 3 * kTickFrames);
    };
    const auto semitones = [](double from, double to) { return 12.0 * std::log2(to / from); };

    Spec669 spec;
    spec.speeds = {kSpeed};
    Sample669 tone;
    tone.fileName = "square";
    tone.data = test::squareWave(32, 400);
    tone.loopStart = 0;
    tone.loopEnd = static_cast<std::uint32_t>(tone.data.size());
    spec.samples = {tone};
    spec.cells = {{.row = 0, .channel = 0, .b0 = 24 << 2, .b1 = 0x0F, .b2 = 0xFF},
                  {.row = 2, .channel = 0, .b0 = 0xFF, .b2 = 0x02},                 // porta up 2, once
                  {.row = 5, .channel = 0, .b0 = 0xFE, .b1 = 0x0F, .b2 = 0xFF},     // volume only
                  {.row = 8, .channel = 0, .b0 = 24 << 2, .b1 = 0x0F, .b2 = 0xFF},  // the note again
                  {.row = 12, .channel = 0, .b0 = 36 << 2, .b1 = 0x0F, .b2 = 0x21}};  // tone porta 1
    const test::Rendering r = test::renderModule(test::build669(spec), "slide.669", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const double base = frequencyAtRow(r, 1);
    ASSERT_GT(base, 100.0);
    // Up 2 is a quarter semitone on each tick after the first: 1.25
    // semitones a row, over the volume-only row too (the measure, ticks 2
    // to 4, adds 3 ticks of the row); the new note stops it.
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 3)), 1.25 + 0.75, 0.3);
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 6)), 5.0 + 0.75, 0.3);
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 7)), 6.25 + 0.75, 0.3);
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 10)), 0.0, 0.1);
    // Tone portamento 1 climbs 3/8 semitone a row, half as fast as a
    // portamento of 1, and stops at the octave.
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 14)), 1.0, 0.2);
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 30)), 7.0, 0.2);
    EXPECT_NEAR(semitones(base, frequencyAtRow(r, 50)), 12.0, 0.1);
}

}  // namespace
}  // namespace trv
