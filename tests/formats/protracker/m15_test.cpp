// 15-instrument Soundtracker modules: the Module field by field, the
// tracker named by the records and by the effects the patterns use, the load
// report, and above all the detection: a file without a signature is taken
// only when every record is plausible and the size fits the layout, so
// random bytes and text are turned away (every other format's files: the
// format table's tests).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "support/m15_writer.h"
#include "support/mod_fixture.h"
#include "support/module_events.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/single_loader_run.h"
#include "support/test_names.h"
#include "support/xm_fixture.h"

namespace trv {
namespace {

using test::Bytes;
using test::M15Fixture;
using test::ModCell;

using test::eventOf;

Bytes wave(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i / 8) % 2 ? 0xA0 : 0x60);
    return b;
}

// Two patterns, a looped bass and an unlooped flute; the patterns use
// effects C and E only.
M15Fixture song() {
    M15Fixture f;
    f.title = "st song";
    f.songLength = 2;
    f.restartByte = 0x78;
    f.orders = {0, 1};
    f.sample(0, wave(64), "st-01:bass");
    f.instruments[0].loopStartBytes = 16;
    f.instruments[0].loopLengthWords = 8;
    f.sample(1, wave(20), "flute");
    f.instruments[1].finetuneByte = 15;
    f.instruments[1].volume = 40;
    f.instruments[1].loopLengthWords = 1;
    f.set(0, 0, 0, {428, 1, 0xC, 0x20});
    f.set(0, 1, 1, {856, 2, 0xE, 0x84});
    f.set(1, 63, 3, {0, 0, 0x1, 0x00});   // a slide without speed: nothing
    return f;
}

TEST(M15Loader, LoadsTheModuleFieldByField) {
    const auto run = test::runLoader(loadM15, song().build(), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.trackCount, 8);
    EXPECT_EQ(m.header.songLength, 2);
    EXPECT_EQ(m.header.restartPosition, 0);
    EXPECT_EQ(m.header.instrumentCount, 15);
    EXPECT_EQ(m.header.sampleCount, 15);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.flags, hdr::AmigaRange);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(m.patterns[1].rows, 64);

    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 0x20, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 1), (Event{37, 2, 0, fx::SetNotePan, 0x40, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 3, 63), Event{});

    ASSERT_EQ(m.instruments.size(), 15u);
    EXPECT_EQ(m.instruments[0].name, "st-01:bass");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    SubInstrument bass;
    bass.volume = 64;
    bass.pan = 128;
    EXPECT_EQ(m.instruments[0].subInstruments, std::vector<SubInstrument>{bass});
    // The loop start counts bytes.
    EXPECT_EQ(m.samples[0], (Sample{"", 64, 16, 32, smp::Loop}));

    SubInstrument flute;
    flute.volume = 40;
    flute.pan = 128;
    flute.finetune = -16;   // byte 15: -1/8 semitone
    flute.sampleIndex = 1;
    EXPECT_EQ(m.instruments[1].subInstruments, std::vector<SubInstrument>{flute});
    EXPECT_EQ(m.samples[1], (Sample{"", 20, 0, 2, 0}));
    for (std::size_t i = 2; i < 15; ++i) EXPECT_EQ(m.instruments[i].subInstrumentCount, 0) << i;

    EXPECT_EQ(run->options.moduleName, "st song");
    EXPECT_EQ(run->options.moduleType, "15 instrument module");
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(Bytes(run->drivers.patch(0)->data.begin(), run->drivers.patch(0)->data.begin() + 64), wave(64));
    ASSERT_NE(run->drivers.patch(1), nullptr);
    EXPECT_EQ(Bytes(run->drivers.patch(1)->data.begin(), run->drivers.patch(1)->data.begin() + 20), wave(20));
}

// Byte 471: Soundtracker 2.x's timer tempo, 709379 x 2.5 / ((240 - v) x
// 122) BPM; 0x78 and 0 are the plain 125 BPM, and only then may the byte
// be a restart position.
TEST(M15Loader, TempoByteSetsTheTempo) {
    const struct {
        int byte, songLength, tempo, restart;
    } cases[] = {
        {0x6E, 2, 112, 0},     // 111.8 BPM
        {0x7F, 2, 129, 0},     // 128.6
        {0x01, 2, 61, 0},      // 60.8, where a restart position would have fitted
        {0xA0, 2, 182, 0},     // 181.7
        {0x78, 2, 125, 0},
        {0x00, 2, 125, 0},
        {0xF0, 2, 125, 0},     // no timer: as before, too large for a restart
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        M15Fixture f = song();
        f.songLength = c.songLength;
        f.restartByte = c.byte;
        const auto run = test::runLoader(loadM15, f.build());
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(run->module.header.initialTempo, c.tempo);
        EXPECT_EQ(run->module.header.restartPosition, c.restart);
    }
}

// Rendered, a 0x6E song's ticks last 2.5 x rate / 112 frames: 64 rows of 6
// ticks at 8000 Hz are 64 x 6 x 178 frames, and the one note sounds to the end.
TEST(M15Render, TempoByteTimesTheTicks) {
    M15Fixture f;
    f.restartByte = 0x6E;
    f.sample(0, wave(64));
    f.instruments[0].loopLengthWords = 32;
    f.set(0, 0, 0, {428, 1, 0, 0});
    const test::Rendering r = test::renderModule(f.build(), "timer.mod", 8000);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t frames = 64 * 6 * 178;
    EXPECT_GE(r.pcm.size(), frames);
    EXPECT_LE(r.pcm.size(), frames + 178);   // and the drain's one tick
    EXPECT_GT(test::rmsLevel(r.pcm, frames - 178, frames), 1000.0);
    EXPECT_NE(r.err.find("Estimated time : 0min09s"), std::string::npos) << r.err;   // 8.6 s, not 7.7
}

TEST(M15Loader, ReportsTrackerSizeErrorInstrumentsAndCompatibility) {
    M15Fixture f = song();
    f.trailer.assign(100, 0);
    f.instruments[5].loopLengthWords = 1;   // an empty record of a later tracker
    const auto run = test::runLoader(loadM15, f.build(), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module title   : st song\n"
              "Module type    : 15 instrument module\n"
              "Tracker name   : Sound/Noisetracker\n"
              "Module length  : 2 patterns\n"
              "File size error: 100\n"
              "     Instrument name        Len  LBeg LEnd L Vol Fin\n"
              "[ 0] st-01:bass             0040 0010 0020 L V40 +0\n"
              "[ 1] flute                  0014 0000 0002   V28 -1\n"
              "Stored patterns: 2 ..\n"
              "Compatibility  : Soundtracker IX\n"
              "Stored samples : 15 ..\n");
}

TEST(M15Loader, OldSoundtrackerWithoutSizeError) {
    const auto run = test::runLoader(loadM15, song().build(), 1);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_NE(err.find("Tracker name   : old Soundtracker\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("File size error"), std::string::npos) << err;
}

// The oldest tracker whose commands cover every effect the patterns use.
TEST(M15Loader, CompatibilityFromTheEffectsUsed) {
    struct Case {
        std::vector<std::pair<int, int>> effects;   // (effect, parameter)
        const char* tracker;                         // null: no line
    };
    const Case cases[] = {
        {{}, "MasterSoundtracker 1.1"},
        {{{0x0, 0x00}}, "MasterSoundtracker 1.1"},   // arpeggio without offsets is no effect
        {{{0x1, 0x00}, {0x2, 0x00}}, "MasterSoundtracker 1.1"},   // slides without speed neither
        {{{0x1, 0x03}, {0x2, 0x05}}, "Ultimate Soundtracker"},
        {{{0x2, 0x05}}, "Ultimate Soundtracker"},
        {{{0x0, 0x37}}, "Soundtracker IX"},
        {{{0xC, 0x20}, {0xE, 0x01}, {0xF, 0x06}}, "Soundtracker IX"},
        {{{0xE, 0x84}}, "Soundtracker IX"},          // E8x counts as E before it becomes set pan
        {{{0xB, 0x01}}, "D.O.C. Soundtracker"},
        {{{0xD, 0x00}}, "D.O.C. Soundtracker"},
        {{{0xA, 0x01}}, "Soundtracker 2.3/2.4"},
        {{{0x3, 0x10}, {0x5, 0x01}}, "Noisetracker 1.0/1.2"},
        {{{0x4, 0x22}}, "Noisetracker 1.0/1.2"},
        {{{0x7, 0x22}}, "Noisetracker 2.0"},
        {{{0x6, 0x01}}, "Protracker"},
        {{{0x9, 0x02}}, "Protracker"},
        {{{0x6, 0x01}, {0x9, 0x02}, {0x7, 0x11}}, "Protracker"},
        {{{0x8, 0x40}}, nullptr},
        {{{0x8, 0x40}, {0x1, 0x01}}, nullptr},
    };
    for (const Case& c : cases) {
        M15Fixture f = song();
        f.cells.clear();
        for (std::size_t i = 0; i < c.effects.size(); ++i)
            f.set(0, static_cast<int>(i), 0, {0, 0, c.effects[i].first, c.effects[i].second});
        const auto run = test::runLoader(loadM15, f.build(), 1);
        const std::string err = run->reportText();
        ASSERT_EQ(run->result, ld::Loaded);
        const std::string expected = c.tracker ? std::string("Stored patterns: 2 ..\nCompatibility  : ") + c.tracker + "\n"
                                               : std::string("Stored patterns: 2 ..\nStored samples");
        EXPECT_NE(err.find(expected), std::string::npos) << (c.tracker ? c.tracker : "none") << "\n" << err;
    }
}

// A module of Ultimate Soundtracker's two commands plays 1xy as an arpeggio
// and 2xy as its pitch bend (2 0y up, 2 x0 down); any other command, or
// only 101 and 102 (a portamento up), keeps the Protracker reading.
TEST(M15Loader, UltimateSoundtrackerCommands) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> stored;   // (effect, parameter) on rows 0, 1, ...
        std::vector<std::pair<int, int>> loaded;   // (internal code, parameter) on the same rows
    };
    const Case cases[] = {
        {"arpeggio and bends", {{0x1, 0x37}, {0x2, 0x03}, {0x2, 0x40}, {0x2, 0x21}},
         {{fx::Arpeggio, 0x37}, {fx::PortaUp, 3}, {fx::PortaDown, 4}, {fx::PortaUp, 1}}},
        {"bends only", {{0x2, 0x05}}, {{fx::PortaUp, 5}}},
        {"a 102 beside an arpeggio", {{0x1, 0x02}, {0x1, 0x47}}, {{fx::Arpeggio, 0x02}, {fx::Arpeggio, 0x47}}},
        {"portamento up only", {{0x1, 0x02}, {0x1, 0x01}, {0x2, 0x03}}, {{fx::PortaUp, 2}, {fx::PortaUp, 1}, {fx::PortaDown, 3}}},
        {"a later command", {{0x1, 0x37}, {0x2, 0x03}, {0xC, 0x20}}, {{fx::PortaUp, 0x37}, {fx::PortaDown, 3}, {fx::SetVolume, 0x20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        M15Fixture f = song();
        f.cells.clear();
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            f.set(0, static_cast<int>(i), 2, {0, 0, c.stored[i].first, c.stored[i].second});
        const auto run = test::runLoader(loadM15, f.build());
        ASSERT_EQ(run->result, ld::Loaded);
        for (std::size_t i = 0; i < c.loaded.size(); ++i) {
            const Event& e = eventOf(run->module, 0, 2, static_cast<int>(i));
            EXPECT_EQ(e.effect, c.loaded[i].first) << "row " << i;
            EXPECT_EQ(e.param, c.loaded[i].second) << "row " << i;
        }
    }
}

// Rendered: Ultimate Soundtracker's 2 03 bends the note up, three periods a
// tick after the first, where a later tracker's 203 would slide it down.
TEST(M15Render, UltimateSoundtrackerPitchBendGoesUp) {
    constexpr int kRate = 22050;
    constexpr int kTickFrames = kRate / 50;
    constexpr int kRowFrames = 6 * kTickFrames;
    M15Fixture f;
    Bytes square;
    for (int i = 0; i < 4000; ++i) square.push_back(static_cast<std::uint8_t>(i % 32 < 16 ? 0x64 : 0x9C));
    f.sample(0, square, "square");
    f.instruments[0].loopLengthWords = 2000;
    f.set(0, 0, 0, {214, 1, 0, 0});
    f.set(0, 2, 0, {0, 0, 0x2, 0x03});
    f.set(0, 3, 0, {0, 0, 0x2, 0x03});
    const test::Rendering r = test::renderModule(f.build(), "bend.mod", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rowFrequency = [&r](int row) {
        const auto start = static_cast<std::size_t>(row * kRowFrames);
        return test::crossingFrequency(r.pcm, kRate, start + kTickFrames, start + kRowFrames);
    };
    const double before = rowFrequency(1);
    ASSERT_GT(before, 100.0);
    // Ten ticks of 3 periods: 214 becomes 184.
    EXPECT_NEAR(rowFrequency(5) / before, 214.0 / 184.0, 0.01);
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes textFile(std::size_t lineLength, std::size_t bytes) {
    static const std::string words =
        "the quick brown fox jumps over the lazy dog while seven tracker modules play in the background ";
    std::string text;
    std::size_t column = 0;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        if (column == lineLength) {
            text += '\n';
            column = 0;
            continue;
        }
        text += words[i % words.size()];
        ++column;
    }
    return Bytes(text.begin(), text.end());
}

// A 31-instrument module with names in every record, so that the bytes
// where a Soundtracker header has its song length and orders hold text.
Bytes namedModule() {
    test::ModFixture mod;
    mod.songLength = 2;
    mod.orders = {0, 1};
    for (int i = 0; i < 31; ++i) mod.sample(i, wave(32), "sample number " + std::to_string(i));
    mod.set(0, 0, 0, {428, 1, 0xC, 0x30});
    return mod.build();
}

struct DetectionCase {
    std::string name;
    std::function<Bytes()> build;
    int result;   // loadM15's
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

std::function<Bytes()> changed(std::function<void(M15Fixture&)> change) {
    return [change] {
        M15Fixture f = song();
        change(f);
        return f.build();
    };
}

// A song with 20000 sample bytes, so its file can lose more than 8 KB.
M15Fixture bigSong() {
    M15Fixture f = song();
    f.sample(2, wave(20000), "long");
    return f;
}

std::vector<DetectionCase> detectionCases() {
    return {
        {"Plausible", changed([](M15Fixture&) {}), ld::Loaded},
        {"LongerBy8192", changed([](M15Fixture& f) { f.trailer.assign(8192, 0); }), ld::Loaded},
        {"LongerBy8193", changed([](M15Fixture& f) { f.trailer.assign(8193, 0); }), ld::NotThisFormat},
        {"ShorterBy8192",
         [] {
             Bytes b = bigSong().build();
             b.resize(b.size() - 8192);
             return b;
         },
         ld::Loaded},
        {"ShorterBy8193",
         [] {
             Bytes b = bigSong().build();
             b.resize(b.size() - 8193);
             return b;
         },
         ld::NotThisFormat},
        {"Volume64", changed([](M15Fixture& f) { f.instruments[3].volume = 64; }), ld::Loaded},
        {"Volume65", changed([](M15Fixture& f) { f.instruments[3].volume = 65; }), ld::NotThisFormat},
        {"Finetune15", changed([](M15Fixture& f) { f.instruments[0].finetuneByte = 15; }), ld::Loaded},
        {"Finetune16", changed([](M15Fixture& f) { f.instruments[14].finetuneByte = 16; }), ld::NotThisFormat},
        {"LengthAbove64K", changed([](M15Fixture& f) { f.instruments[4].lengthWords = 0x8001; }), ld::NotThisFormat},
        {"LoopLengthAbove64K",
         changed([](M15Fixture& f) { f.instruments[0].loopLengthWords = 0x8001; }), ld::NotThisFormat},
        {"LoopLongerThanSample", changed([](M15Fixture& f) { f.instruments[0].loopLengthWords = 33; }), ld::NotThisFormat},
        {"LoopAsLongAsSample", changed([](M15Fixture& f) {
             f.instruments[0].loopStartBytes = 0;
             f.instruments[0].loopLengthWords = 32;
         }), ld::Loaded},
        {"LoopStartPastSample", changed([](M15Fixture& f) { f.instruments[0].loopStartBytes = 66; }), ld::NotThisFormat},
        {"LoopStartAtSampleEnd", changed([](M15Fixture& f) { f.instruments[0].loopStartBytes = 64; }), ld::NotThisFormat},
        {"LoopStartInEmptyRecord", changed([](M15Fixture& f) { f.instruments[9].loopStartBytes = 2; }), ld::NotThisFormat},
        {"SongLength0", changed([](M15Fixture& f) { f.songLength = 0; }), ld::NotThisFormat},
        {"SongLength127", changed([](M15Fixture& f) { f.songLength = 127; }), ld::Loaded},
        {"SongLength128", changed([](M15Fixture& f) { f.songLength = 128; }), ld::NotThisFormat},
        // Every order counts, also those past the song length.
        {"Pattern126AfterTheSong", changed([](M15Fixture& f) { f.orders.resize(128, 0); f.orders[127] = 126; }), ld::Loaded},
        {"Pattern127AfterTheSong", changed([](M15Fixture& f) { f.orders.resize(128, 0); f.orders[127] = 127; }),
         ld::NotThisFormat},
        {"EightSampleBytes", changed([](M15Fixture& f) {
             f.instruments[0] = {};
             f.instruments[1] = {};
             f.sample(7, wave(8));
         }), ld::Loaded},
        {"SixSampleBytes", changed([](M15Fixture& f) {
             f.instruments[0] = {};
             f.instruments[1] = {};
             f.sample(7, wave(6));
         }), ld::NotThisFormat},
        {"NoSamples", changed([](M15Fixture& f) {
             f.instruments[0] = {};
             f.instruments[1] = {};
         }), ld::NotThisFormat},
        {"Empty", [] { return Bytes{}; }, ld::NotThisFormat},
        // Patterns and samples missing, but less than 8 KB of them.
        {"HeaderOnly", [] { Bytes b = song().build(); b.resize(600); return b; }, ld::Loaded},
        {"Random600", [] { return randomBytes(600, 1); }, ld::NotThisFormat},
        {"Random3000", [] { return randomBytes(3000, 2); }, ld::NotThisFormat},
        {"Random70000", [] { return randomBytes(70000, 3); }, ld::NotThisFormat},
        {"Zeros", [] { return Bytes(4000, 0); }, ld::NotThisFormat},
        {"Text", [] { return textFile(72, 5000); }, ld::NotThisFormat},
        // Lines of 29 characters put a line feed (10) where each record
        // keeps its finetune.
        {"TextOfShortLines", [] { return textFile(29, 900000); }, ld::NotThisFormat},
        {"TextOfShortLinesSmall", [] { return textFile(29, 3000); }, ld::NotThisFormat},
        {"Mod31Instruments", namedModule, ld::NotThisFormat},
    };
}

class M15Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(M15Detection, TakesOnlyPlausibleFiles) {
    const DetectionCase& c = GetParam();
    EXPECT_EQ(test::runLoader(loadM15, c.build())->result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Files, M15Detection, ::testing::ValuesIn(detectionCases()), test::NameField{});


}  // namespace
}  // namespace trv
