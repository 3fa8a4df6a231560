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
#include "model/flags.h"
#include "support/module_events.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/single_loader_run.h"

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
    EXPECT_EQ(m.header.initialTempo, 78);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.flags & hdr::LinearPeriods, hdr::LinearPeriods);
    EXPECT_EQ(run->options.c4Rate, 8363);
    EXPECT_EQ(run->options.flags & flags::HertzSlides, flags::HertzSlides);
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

// Rendered: Composer 669 slides the playing rate by hertz on every tick of
// the row, 80 Hz a tick for each unit of a portamento and 40 Hz for a tone
// portamento, from whatever note it starts; a slide given once goes on over
// a volume-only row, and a new note stops it.
TEST(Composer669Render, SlidesMoveThePlayingRateInHertz) {
    constexpr int kRate = 22050;
    constexpr int kTickFrames = kRate * 10 / 312;  // tempo 78
    constexpr int kSpeed = 6;
    constexpr int kWavePeriod = 32;
    constexpr double kMixerStep = 6864.0 / 6847.0;
    // The sample's playing rate over ticks 2 to 4 of a row (tick 3 on average).
    const auto rateAtRow = [](const test::Rendering& r, int row) {
        const auto start = static_cast<std::size_t>((row * kSpeed + 2) * kTickFrames);
        return test::crossingFrequency(r.pcm, kRate, start, start + 3 * kTickFrames) * kWavePeriod / kMixerStep;
    };
    struct Case {
        const char* what;
        int key;      // stored note: 24 plays at 8363 Hz
        int command;  // third byte on row 2
        int row;      // where the rate is measured
        double rate;  // expected there
    };
    const Case cases[] = {
        // Up 2: 160 Hz a tick, 16 steps by the middle of row 4 (ticks 0 to 15
        // of the slide, each heard in its own tick).
        {"portamento up from a low note", 12, 0x02, 4, 4181.5 + 16 * 160},
        {"portamento up from a high note", 36, 0x02, 4, 16726 + 16 * 160},
        {"portamento down", 24, 0x13, 4, 8363 - 16 * 240},
        {"a new note stops it", 24, 0x02, 7, 8363},
        // Tone portamento 2 to key 36: 80 Hz a tick, up to 16726 Hz and no further.
        {"tone portamento", 24, 0x22, 4, 8363 + 16 * 80},
        {"tone portamento at its note", 24, 0x22, 30, 16726},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spec669 spec;
        spec.speeds = {kSpeed};
        Sample669 tone;
        tone.fileName = "square";
        tone.data = test::squareWave(kWavePeriod, 400);
        tone.loopStart = 0;
        tone.loopEnd = static_cast<std::uint32_t>(tone.data.size());
        spec.samples = {tone};
        const bool tonePorta = (c.command >> 4) == 2;
        spec.cells = {{.row = 0, .channel = 0, .b0 = c.key << 2, .b1 = 0x0F, .b2 = 0xFF},
                      {.row = 2, .channel = 0, .b0 = tonePorta ? 36 << 2 : 0xFF, .b1 = 0x0F, .b2 = c.command},
                      {.row = 3, .channel = 0, .b0 = 0xFE, .b1 = 0x0F, .b2 = 0xFF},  // volume only
                      {.row = 6, .channel = 0, .b0 = tonePorta ? 0xFF : 24 << 2, .b1 = 0x0F, .b2 = 0xFF}};
        const test::Rendering r = test::renderModule(test::build669(spec), "slide.669", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        // Before the slide: the key's rate from the PC trackers' 8363 Hz
        // (the Amiga's 8287 would be 0.9% low).
        const double keyRate = 8363 * std::exp2((c.key - 24) / 12.0);
        EXPECT_NEAR(rateAtRow(r, 1), keyRate, 0.003 * keyRate);
        // The mixer plays pitch in steps of 1/8 semitone (0.72%).
        EXPECT_NEAR(rateAtRow(r, c.row), c.rate, 0.01 * c.rate);
    }
}

}  // namespace
}  // namespace trv
