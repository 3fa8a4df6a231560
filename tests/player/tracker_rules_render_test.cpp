// Where the trackers part ways, rendered by trv from files of each format
// and measured on the PCM: the order of an arpeggio's three notes, a note
// that follows an instrument given alone, note delays (within the row and
// past it), the sample offset a later 900 / O00 repeats, and Protracker's
// sample swap under a playing note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/it_builder.h"
#include "support/mod_fixture.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/s3m_builder.h"
#include "support/xm_fixture.h"

namespace trv::test {
namespace {

// 11025 Hz at 125 BPM: 220 frames a tick.
constexpr int kRate = 11025;
constexpr int kTickFrames = 220;
constexpr int kWavePeriod = 16;
constexpr int kArpeggio = 0x47;   // +4 and +7 semitones

Bytes square() { return squareWave(kWavePeriod, 64, 100); }

// ---- the same little song in each format --------------------------------
// Row 0 a plain note at the given speed, row 1 an arpeggio 047, row 2 the
// note alone again, then the song ends (a pattern break back to its start).

Bytes modSong(int speed) {
    ModFixture f;
    f.sample(0, square());
    f.instruments[0].loopStartWords = 0;
    f.instruments[0].loopLengthWords = kWavePeriod * 32;
    f.set(0, 0, 0, {428, 1, 0xF, speed});
    f.set(0, 1, 0, {0, 0, 0x0, kArpeggio});
    f.set(0, 2, 0, {0, 0, 0xD, 0});
    return f.build();
}

Bytes s3mSong(int speed) {
    S3mSpec s;
    s.speed = speed;
    S3mInstrument in;
    in.data.clear();
    for (std::uint8_t b : square()) in.data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    in.loopEnd = static_cast<std::uint32_t>(in.data.size());
    in.flags = 1;
    s.instruments = {in};
    s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
                           {.row = 1, .channel = 0, .command = 10, .param = kArpeggio},
                           {.row = 2, .channel = 0, .command = 3, .param = 0}};
    return buildS3m(s);
}

Bytes xmSong(int speed) {
    XmModule m;
    m.speed = speed;
    m.instruments = {XmInstrument::looped(square())};
    XmPattern p;
    p.set(0, 0, m.channels, {49, 1, 0, 0, 0});
    p.set(1, 0, m.channels, {0, 0, 0, 0x0, kArpeggio});
    p.set(2, 0, m.channels, {0, 0, 0, 0xD, 0});
    m.patterns = {p};
    return buildXm(m);
}

Bytes itSong(int speed) {
    ItSpec s;
    s.speed = speed;
    ItSampleSpec smp;
    smp.data = square();
    smp.flags = 1 | 0x10;
    smp.loopEnd = static_cast<std::uint32_t>(smp.data.size());
    s.samples = {smp};
    s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1},
                           {.row = 1, .channel = 0, .command = 10, .param = kArpeggio},
                           {.row = 2, .channel = 0, .command = 3, .param = 0}};
    return buildIt(s);
}

Bytes stmSong(int speed) {
    StmSpec s;
    s.tempo = speed << 4;
    s.samples = {{.name = "square", .data = square(), .loopStart = 0, .loopEnd = kWavePeriod * 64}};
    s.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
               {.row = 1, .channel = 0, .command = 10, .param = kArpeggio},
               {.row = 3, .channel = 0, .command = 3, .param = 0}};
    return buildStm(s);
}

Bytes stxSong(int speed) {
    StxSpec s;
    s.tempo = speed << 4;
    s.samples = {{.name = "square", .data = square(), .loopStart = 0, .loopEnd = kWavePeriod * 64}};
    s.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
               {.row = 1, .channel = 0, .command = 10, .param = kArpeggio},
               {.row = 3, .channel = 0, .command = 3, .param = 0}};
    return buildStx(s);
}

// ---- measuring ----------------------------------------------------------

// The frequency of one tick, away from its edges.
double tickFrequency(const std::vector<std::int16_t>& pcm, int tick, int tickFrames) {
    const auto from = static_cast<std::size_t>(tick * tickFrames + tickFrames / 8);
    const auto to = static_cast<std::size_t>((tick + 1) * tickFrames - tickFrames / 16);
    return crossingFrequency(pcm, kRate, from, to);
}

// Each tick of rows `firstRow` on, against the plain note of row 0: '0' for
// the note itself, 'x' for +4 semitones, 'y' for +7, '?' for anything else.
std::string notesPlayed(const std::vector<std::int16_t>& pcm, int speed, int firstRow, int rows, int tickFrames) {
    const double base = tickFrequency(pcm, 1, tickFrames);
    std::string out;
    for (int t = firstRow * speed; t < (firstRow + rows) * speed; ++t) {
        const double f = tickFrequency(pcm, t, tickFrames);
        const double semis = f > 0 && base > 0 ? 12.0 * std::log2(f / base) : -99;
        if (std::abs(semis) < 0.3) out += '0';
        else if (std::abs(semis - 4) < 0.3) out += 'x';
        else if (std::abs(semis - 7) < 0.3) out += 'y';
        else out += '?';
    }
    return out;
}

struct ArpeggioCase {
    std::string name;
    std::string file;
    std::function<Bytes(int)> song;
    int speed;
    int tickFrames;
    std::string heard;   // the ticks of rows 1 and 2
};
void PrintTo(const ArpeggioCase& c, std::ostream* os) { *os << c.name; }

class ArpeggioOrder : public ::testing::TestWithParam<ArpeggioCase> {};

TEST_P(ArpeggioOrder, NotesOfEachTick) {
    const ArpeggioCase& c = GetParam();
    const Rendering r = renderModule(c.song(c.speed), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(notesPlayed(r.pcm, c.speed, 1, 2, c.tickFrames), c.heard);
}

// Scream Tracker 2 ticks are 19.99 ms: 220.38 frames at 11025 Hz.
constexpr int kStmTickFrames = 220;

INSTANTIATE_TEST_SUITE_P(
    Formats, ArpeggioOrder,
    ::testing::Values(
        // Protracker, Scream Tracker 3 and Impulse Tracker: the note, +x, +y.
        ArpeggioCase{"ModSpeed6", "arp.mod", modSong, 6, kTickFrames, "0xy0xy000000"},
        ArpeggioCase{"ModSpeed5", "arp.mod", modSong, 5, kTickFrames, "0xy0x00000"},
        ArpeggioCase{"S3mSpeed6", "arp.s3m", s3mSong, 6, kTickFrames, "0xy0xy000000"},
        ArpeggioCase{"S3mSpeed5", "arp.s3m", s3mSong, 5, kTickFrames, "0xy0x00000"},
        ArpeggioCase{"ItSpeed6", "arp.it", itSong, 6, kTickFrames, "0xy0xy000000"},
        // Fast Tracker II counts down from the speed: the note, then +y, +x
        // at speed 6, but +x, the note, +y, +x at speed 5.
        ArpeggioCase{"XmSpeed6", "arp.xm", xmSong, 6, kTickFrames, "0yx0yx000000"},
        ArpeggioCase{"XmSpeed5", "arp.xm", xmSong, 5, kTickFrames, "0x0yx00000"},
        ArpeggioCase{"XmSpeed3", "arp.xm", xmSong, 3, kTickFrames, "0yx000"},
        // Past speed 16 the first ticks read beyond Fast Tracker II's table:
        // the note at 16 ticks left, +y before that.
        ArpeggioCase{"XmSpeed16", "arp.xm", xmSong, 16, kTickFrames, "00yx0yx0yx0yx0yx" + std::string(16, '0')},
        ArpeggioCase{"XmSpeed17", "arp.xm", xmSong, 17, kTickFrames, "000yx0yx0yx0yx0yx" + std::string(17, '0')},
        ArpeggioCase{"XmSpeed20", "arp.xm", xmSong, 20, kTickFrames, "0yyy00yx0yx0yx0yx0yx" + std::string(20, '0')},
        ArpeggioCase{"XmSpeed31", "arp.xm", xmSong, 31, kTickFrames,
                     "0yyyyyyyyyyyyyy00yx0yx0yx0yx0yx" + std::string(31, '0')},
        // Scream Tracker 2 stays on the arpeggio's last note after it: +y
        // at speed 6, +x at speed 5; so do its songs in the STMIK layout.
        ArpeggioCase{"StmSpeed6", "arp.stm", stmSong, 6, kStmTickFrames, "0xy0xyyyyyyy"},
        ArpeggioCase{"StmSpeed5", "arp.stm", stmSong, 5, kStmTickFrames, "0xy0xxxxxx"},
        ArpeggioCase{"StxSpeed6", "arp.stx", stxSong, 6, kStmTickFrames, "0xy0xyyyyyyy"}),
    [](const ::testing::TestParamInfo<ArpeggioCase>& info) { return info.param.name; });

// A new note ends Scream Tracker 2's held arpeggio note.
TEST(ArpeggioOrder, StmNoteAfterArpeggioPlaysItsOwnPitch) {
    StmSpec s;
    s.tempo = 0x60;
    s.samples = {{.name = "square", .data = square(), .loopStart = 0, .loopEnd = kWavePeriod * 64}};
    s.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
               {.row = 1, .channel = 0, .command = 10, .param = kArpeggio},
               {.row = 2, .channel = 0, .note = 0x40},
               {.row = 3, .channel = 0, .command = 3, .param = 0}};
    const Rendering r = renderModule(buildStm(s), "held.stm", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(notesPlayed(r.pcm, 6, 2, 1, kStmTickFrames), "000000");
}

// ---- notes and instruments ---------------------------------------------

double tickRms(const std::vector<std::int16_t>& pcm, int tick) {
    return rmsLevel(pcm, static_cast<std::size_t>(tick * kTickFrames), static_cast<std::size_t>((tick + 1) * kTickFrames));
}

// An instrument alone on row 0 of a channel that has played nothing, then
// a note without instrument on row 2: the note plays at the instrument's
// volume in every format (it was silent).
struct LoneInstrumentCase {
    std::string name;
    std::string file;
    std::function<Bytes()> song;
};
void PrintTo(const LoneInstrumentCase& c, std::ostream* os) { *os << c.name; }

class LoneInstrument : public ::testing::TestWithParam<LoneInstrumentCase> {};

TEST_P(LoneInstrument, LaterNoteSounds) {
    const Rendering r = renderModule(GetParam().song(), GetParam().file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(tickRms(r.pcm, 6), 1.0);    // row 1: nothing plays yet
    EXPECT_GT(tickRms(r.pcm, 13), 1000.0) << "the note of row 2";
    EXPECT_NEAR(tickRms(r.pcm, 13), tickRms(r.pcm, 25), 1.0) << "against the same note given with its instrument";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LoneInstrument,
    ::testing::Values(
        LoneInstrumentCase{"Mod4Channels", "lone.mod",
                           [] {
                               ModFixture f;
                               f.sample(0, square());
                               f.instruments[0].loopLengthWords = kWavePeriod * 32;
                               f.set(0, 0, 0, {0, 1, 0, 0});
                               f.set(0, 2, 0, {428, 0, 0, 0});
                               f.set(0, 4, 0, {428, 1, 0, 0});
                               f.set(0, 5, 0, {0, 0, 0xD, 0});
                               return f.build();
                           }},
        // More than four channels: the instrument waits for the note (Fast
        // Tracker II's reading of Protracker).
        LoneInstrumentCase{"Mod8Channels", "lone.mod",
                           [] {
                               ModFixture f;
                               f.signature = "8CHN";
                               f.channels = 8;
                               f.sample(0, square());
                               f.instruments[0].loopLengthWords = kWavePeriod * 32;
                               f.set(0, 0, 0, {0, 1, 0, 0});
                               f.set(0, 2, 0, {428, 0, 0, 0});
                               f.set(0, 4, 0, {428, 1, 0, 0});
                               f.set(0, 5, 0, {0, 0, 0xD, 0});
                               return f.build();
                           }},
        LoneInstrumentCase{"S3m",
                           "lone.s3m",
                           [] {
                               S3mSpec s;
                               S3mInstrument in;
                               for (std::uint8_t b : square()) in.data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
                               in.loopEnd = static_cast<std::uint32_t>(in.data.size());
                               in.flags = 1;
                               s.instruments = {in};
                               s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 0xFF, .instrument = 1},
                                                      {.row = 2, .channel = 0, .note = 0x40, .instrument = 0},
                                                      {.row = 4, .channel = 0, .note = 0x40, .instrument = 1},
                                                      {.row = 5, .channel = 0, .command = 3, .param = 0}};
                               return buildS3m(s);
                           }},
        LoneInstrumentCase{"Xm", "lone.xm", [] {
                               XmModule m;
                               m.instruments = {XmInstrument::looped(square())};
                               XmPattern p;
                               p.set(0, 0, m.channels, {0, 1, 0, 0, 0});
                               p.set(2, 0, m.channels, {49, 0, 0, 0, 0});
                               p.set(4, 0, m.channels, {49, 1, 0, 0, 0});
                               p.set(5, 0, m.channels, {0, 0, 0, 0xD, 0});
                               m.patterns = {p};
                               return buildXm(m);
                           }}),
    [](const ::testing::TestParamInfo<LoneInstrumentCase>& info) { return info.param.name; });

// ---- note delays -------------------------------------------------------
// Row 0 plays the square at one pitch (at volume 16 where the format
// allows), row 1 brings a note 5 (MOD) or 7 semitones higher, with its
// instrument, delayed by `delay` ticks; speed 6; the song ends after row 3.
constexpr int kQuiet = 16;

Bytes modDelaySong(int delay, int channels) {
    ModFixture f;
    if (channels == 8) {
        f.signature = "8CHN";
        f.channels = 8;
    }
    f.sample(0, square());
    f.instruments[0].loopLengthWords = kWavePeriod * 32;
    f.set(0, 0, 0, {428, 1, 0xC, kQuiet});
    f.set(0, 1, 0, {320, 1, 0xE, 0xD0 | delay});
    f.set(0, 3, 0, {0, 0, 0xD, 0});
    return f.build();
}

Bytes s3mDelaySong(int delay) {
    S3mSpec s;
    S3mInstrument in;
    for (std::uint8_t b : square()) in.data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    in.loopEnd = static_cast<std::uint32_t>(in.data.size());
    in.flags = 1;
    s.instruments = {in};
    s.patterns[0].cells = {
        {.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .volume = kQuiet},
        {.row = 1, .channel = 0, .note = 0x47, .instrument = 1, .command = 19, .param = 0xD0 | delay},
        {.row = 3, .channel = 0, .command = 3, .param = 0}};
    return buildS3m(s);
}

Bytes xmDelaySong(int delay) {
    XmModule m;
    m.instruments = {XmInstrument::looped(square())};
    XmPattern p;
    p.set(0, 0, m.channels, {49, 1, 0x10 + kQuiet, 0, 0});
    p.set(1, 0, m.channels, {56, 1, 0, 0xE, static_cast<std::uint8_t>(0xD0 | delay)});
    p.set(3, 0, m.channels, {0, 0, 0, 0xD, 0});
    m.patterns = {p};
    return buildXm(m);
}

Bytes itDelaySong(int delay) {
    ItSpec s;
    ItSampleSpec smp;
    smp.data = square();
    smp.flags = 1 | 0x10;
    smp.loopEnd = static_cast<std::uint32_t>(smp.data.size());
    s.samples = {smp};
    s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1, .volume = kQuiet},
                           {.row = 1, .channel = 0, .note = 67, .instrument = 1, .command = 19, .param = 0xD0 | delay},
                           {.row = 3, .channel = 0, .command = 3, .param = 0}};
    return buildIt(s);
}

// Each tick from row 1 on: 'a' for the old note at its own level, 'A' for
// it at the instrument's full volume, 'b' for the delayed note at full
// volume, '.' for silence, '?' for anything else.
std::string delayHeard(const std::vector<std::int16_t>& pcm, int semitones, int ticks) {
    const double low = tickFrequency(pcm, 2, kTickFrames);
    const double quiet = tickRms(pcm, 2);
    std::string out;
    for (int t = 6; t < 6 + ticks; ++t) {
        const double f = tickFrequency(pcm, t, kTickFrames);
        const double level = tickRms(pcm, t);
        const double semis = f > 0 && low > 0 ? 12.0 * std::log2(f / low) : -99;
        if (level < 1.0) out += '.';
        else if (std::abs(semis) < 0.3 && std::abs(level - quiet) < quiet * 0.05) out += 'a';
        else if (std::abs(semis) < 0.3 && std::abs(level - 4 * quiet) < quiet * 0.2) out += 'A';
        else if (std::abs(semis - semitones) < 0.3 && std::abs(level - 4 * quiet) < quiet * 0.2) out += 'b';
        else out += '?';
    }
    return out;
}

struct DelayCase {
    std::string name;
    std::string file;
    std::function<Bytes(int)> song;
    int semitones;  // of the delayed note above the old one
    int delay;
    std::string heard;  // the ticks of rows 1 and 2
};
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class NoteDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(NoteDelay, OldNoteSoundsUntilTheDelayedOne) {
    const DelayCase& c = GetParam();
    const Rendering r = renderModule(c.song(c.delay), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(delayHeard(r.pcm, c.semitones, 12), c.heard);
}

const auto mod4 = [](int delay) { return modDelaySong(delay, 4); };
const auto mod8 = [](int delay) { return modDelaySong(delay, 8); };

INSTANTIATE_TEST_SUITE_P(Formats, NoteDelay,
                         ::testing::Values(
                             // Scream Tracker 3, Impulse Tracker and Fast Tracker II hold the
                             // whole Event back: the old note plays on as it was until the
                             // delayed note starts.
                             DelayCase{"S3mWithinRow", "delay.s3m", s3mDelaySong, 7, 2, "aabbbbbbbbbb"},
                             DelayCase{"ItWithinRow", "delay.it", itDelaySong, 7, 2, "aabbbbbbbbbb"},
                             DelayCase{"XmWithinRow", "delay.xm", xmDelaySong, 7, 4, "aaaabbbbbbbb"},
                             // Protracker takes the instrument on the row's first tick: the old
                             // note sounds on at the instrument's volume.
                             DelayCase{"ModWithinRow", "delay.mod", mod4, 5, 2, "AAbbbbbbbbbb"},
                             // Past the row the note never starts. Protracker keeps its period:
                             // the next row plays the old sample at it. The other trackers
                             // drop the note's instrument and volume with it.
                             DelayCase{"ModPastRow", "delay.mod", mod4, 5, 8, "AAAAAAbbbbbb"},
                             DelayCase{"ModEqualToSpeed", "delay.mod", mod4, 5, 6, "AAAAAAbbbbbb"},
                             DelayCase{"ModLongestDelay", "delay.mod", mod4, 5, 15, "AAAAAAbbbbbb"},
                             DelayCase{"Mod8ChannelsPastRow", "delay.mod", mod8, 5, 8, "aaaaaaaaaaaa"},
                             DelayCase{"S3mPastRow", "delay.s3m", s3mDelaySong, 7, 8, "aaaaaaaaaaaa"},
                             DelayCase{"ItPastRow", "delay.it", itDelaySong, 7, 6, "aaaaaaaaaaaa"},
                             DelayCase{"XmPastRow", "delay.xm", xmDelaySong, 7, 8, "aaaaaaaaaaaa"}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

// ---- sample offset memory ----------------------------------------------
// A sample whose first 2048 samples are a square of period 16 and the rest
// one of period 8. Row 0 starts it at offset 4096 (9xx / Oxx 10); row 2
// plays the note again with a zero offset parameter, with or without its
// instrument: the trackers repeat the last offset. Row 3 plays it without
// an offset command: it starts at the sample's start.
Bytes twoPitchSample() {
    Bytes pcm;
    for (int i = 0; i < 8192; ++i) pcm.push_back(static_cast<std::uint8_t>((i / (i < 2048 ? 8 : 4)) % 2 ? 100 : 156));
    return pcm;
}

Bytes modOffsetSong(bool instrument, int channels) {
    ModFixture f;
    if (channels == 8) {
        f.signature = "8CHN";
        f.channels = 8;
    }
    f.sample(0, twoPitchSample());
    f.set(0, 0, 0, {428, 1, 0x9, 0x10});
    f.set(0, 2, 0, {428, instrument ? 1 : 0, 0x9, 0});
    f.set(0, 3, 0, {428, instrument ? 1 : 0, 0, 0});
    f.set(0, 4, 0, {0, 0, 0xD, 0});
    return f.build();
}

Bytes s3mOffsetSong(bool instrument) {
    S3mSpec s;
    S3mInstrument in;
    for (std::uint8_t b : twoPitchSample()) in.data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    s.instruments = {in};
    s.patterns[0].cells = {
        {.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .command = 15, .param = 0x10},
        {.row = 2, .channel = 0, .note = 0x40, .instrument = instrument ? 1 : 0, .command = 15, .param = 0},
        {.row = 3, .channel = 0, .note = 0x40, .instrument = instrument ? 1 : 0},
        {.row = 4, .channel = 0, .command = 3, .param = 0}};
    return buildS3m(s);
}

Bytes xmOffsetSong(bool instrument) {
    XmModule m;
    XmSample smp;
    smp.pcm = twoPitchSample();
    XmInstrument in;
    in.samples = {smp};
    m.instruments = {in};
    XmPattern p;
    p.set(0, 0, m.channels, {49, 1, 0, 0x9, 0x10});
    p.set(2, 0, m.channels, {49, static_cast<std::uint8_t>(instrument ? 1 : 0), 0, 0x9, 0});
    p.set(3, 0, m.channels, {49, static_cast<std::uint8_t>(instrument ? 1 : 0), 0, 0, 0});
    p.set(4, 0, m.channels, {0, 0, 0, 0xD, 0});
    m.patterns = {p};
    return buildXm(m);
}

Bytes itOffsetSong(bool instrument, bool instrumentMode) {
    ItSpec s;
    ItSampleSpec smp;
    smp.data = twoPitchSample();
    s.samples = {smp};
    if (instrumentMode) {
        s.flags |= 0x04;
        ItInstrumentSpec ins;
        ins.keyboard = ItInstrumentSpec::identityKeyboard(1);
        s.instruments = {ins};
    }
    s.patterns[0].cells = {
        {.row = 0, .channel = 0, .note = 60, .instrument = 1, .command = 15, .param = 0x10},
        {.row = 2, .channel = 0, .note = 60, .instrument = instrument ? 1 : -1, .command = 15, .param = 0},
        {.row = 3, .channel = 0, .note = 60, .instrument = instrument ? 1 : -1},
        {.row = 4, .channel = 0, .command = 3, .param = 0}};
    return buildIt(s);
}

struct OffsetCase {
    std::string name;
    std::string file;
    std::function<Bytes(bool)> song;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class OffsetMemory : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetMemory, ZeroOffsetRepeatsTheLastOne) {
    for (const bool instrument : {false, true}) {
        SCOPED_TRACE(instrument ? "with instrument" : "without instrument");
        const Rendering r = renderModule(GetParam().song(instrument), GetParam().file, kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        const double offsetPitch = tickFrequency(r.pcm, 2, kTickFrames);
        ASSERT_GT(offsetPitch, 0.0);
        EXPECT_NEAR(tickFrequency(r.pcm, 14, kTickFrames), offsetPitch, offsetPitch * 0.01) << "not the sample's start";
        EXPECT_NEAR(tickFrequency(r.pcm, 20, kTickFrames), offsetPitch / 2, offsetPitch * 0.01) << "the sample's start";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OffsetMemory,
                         ::testing::Values(
                             // (Without an instrument Protracker's own 9xx quirk, the doubled
                             // offset, is the fx9bug setting's.)
                             OffsetCase{"Mod8Channels", "offset.mod", [](bool i) { return modOffsetSong(i, 8); }},
                             OffsetCase{"S3m", "offset.s3m", s3mOffsetSong},
                             OffsetCase{"ItSamples", "offset.it", [](bool i) { return itOffsetSong(i, false); }},
                             OffsetCase{"ItInstruments", "offset.it", [](bool i) { return itOffsetSong(i, true); }},
                             OffsetCase{"Xm", "offset.xm", xmOffsetSong}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

TEST(OffsetMemory, Mod4ChannelsWithInstrument) {
    const Rendering r = renderModule(modOffsetSong(true, 4), "offset.mod", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const double offsetPitch = tickFrequency(r.pcm, 2, kTickFrames);
    EXPECT_NEAR(tickFrequency(r.pcm, 14, kTickFrames), offsetPitch, offsetPitch * 0.01);
    EXPECT_NEAR(tickFrequency(r.pcm, 20, kTickFrames), offsetPitch / 2, offsetPitch * 0.01);
}

// ---- sample swap ---------------------------------------------------------
// Row 0 plays a looped square, row 2 gives another instrument alone (a
// looped square an octave up, at volume 32), row 4 the first one again.
Bytes swapSong(int channels) {
    ModFixture f;
    if (channels == 8) {
        f.signature = "8CHN";
        f.channels = 8;
    }
    f.sample(0, square());
    f.instruments[0].loopLengthWords = kWavePeriod * 32;
    f.sample(1, squareWave(kWavePeriod / 2, 128, 100));
    f.instruments[1].loopLengthWords = kWavePeriod * 32;
    f.instruments[1].volume = 32;
    f.set(0, 0, 0, {428, 1, 0, 0});
    f.set(0, 2, 0, {0, 2, 0, 0});
    f.set(0, 4, 0, {0, 1, 0, 0});
    f.set(0, 6, 0, {0, 0, 0xD, 0});
    return f.build();
}

// Protracker plays the new sample at the note's period; Fast Tracker II's
// reading of multichannel MODs keeps the sample playing.
TEST(SampleSwap, InstrumentAloneSwapsTheSampleUnderTheNote) {
    for (const int channels : {4, 8}) {
        SCOPED_TRACE(channels);
        const Rendering r = renderModule(swapSong(channels), "swap.mod", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        const double base = tickFrequency(r.pcm, 2, kTickFrames);
        ASSERT_GT(base, 0.0);
        const double swapped = channels == 4 ? 2 * base : base;
        EXPECT_NEAR(tickFrequency(r.pcm, 14, kTickFrames), swapped, base * 0.02);
        EXPECT_NEAR(tickFrequency(r.pcm, 26, kTickFrames), base, base * 0.02) << "the first sample again";
    }
}

// ---- a note after a key off ------------------------------------------------
// Impulse Tracker plays a note without instrument as a new start of the
// channel's instrument: the key off before it no longer holds, the
// envelope and the fadeout begin again. Row 0 a note with instrument,
// row 1 key off, row 2 the note alone.
struct KeyOffCase {
    std::string name;
    ItEnvelopeSpec volumeEnvelope;
    int fadeout;
};
void PrintTo(const KeyOffCase& c, std::ostream* os) { *os << c.name; }

class NoteAfterKeyOff : public ::testing::TestWithParam<KeyOffCase> {};

TEST_P(NoteAfterKeyOff, PlaysAsTheFirstNote) {
    ItSpec s;
    s.flags = 0x09 | 0x04;   // instruments
    ItSampleSpec smp;
    smp.data = square();
    smp.flags = 1 | 0x10;
    smp.loopEnd = static_cast<std::uint32_t>(smp.data.size());
    s.samples = {smp};
    ItInstrumentSpec ins;
    ins.keyboard = ItInstrumentSpec::identityKeyboard(1);
    ins.fadeout = GetParam().fadeout;
    ins.envelopes[0] = GetParam().volumeEnvelope;
    s.instruments = {ins};
    s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1},
                           {.row = 1, .channel = 0, .note = 255},
                           {.row = 2, .channel = 0, .note = 60},
                           {.row = 4, .channel = 0, .command = 3, .param = 0}};
    const Rendering r = renderModule(buildIt(s), "keyoff.it", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(tickRms(r.pcm, 11), tickRms(r.pcm, 2) / 4) << "the key off has ended the first note";
    EXPECT_GT(tickRms(r.pcm, 2), 1000.0);
    for (int t : {13, 15, 17})
        EXPECT_NEAR(tickRms(r.pcm, t), tickRms(r.pcm, t - 12), tickRms(r.pcm, 2) * 0.05) << "tick " << t;
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, NoteAfterKeyOff,
    ::testing::Values(
        // Sustained at full level until the key off, then down to 0 in two ticks.
        KeyOffCase{"VolumeEnvelope", {.flags = 1 | 4, .points = {{64, 0}, {64, 2}, {0, 4}}, .sustainStart = 1, .sustainEnd = 1}, 0},
        // No envelope: the key off fades the note out within the row.
        KeyOffCase{"Fadeout", {}, 1024}),
    [](const auto& info) { return info.param.name; });

// A sample recorded at 1000 Hz carries C-2 below the lowest key; the note
// sounds on through its rows (it fell silent after the first tick, its
// period never set).
TEST(LowKey, NoteBelowTheLowestKeySounds) {
    S3mSpec s;
    S3mInstrument in;
    in.data.clear();
    for (std::uint8_t b : square()) in.data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    in.loopEnd = static_cast<std::uint32_t>(in.data.size());
    in.flags = 1;
    in.rate = 1000;
    s.instruments = {in};
    s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 0x20, .instrument = 1},
                           {.row = 3, .channel = 0, .command = 3, .param = 0}};
    const Rendering r = renderModule(buildS3m(s), "low.s3m", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int t : {1, 2, 7, 12, 17}) EXPECT_GT(tickRms(r.pcm, t), 1000.0) << "tick " << t;
}

}  // namespace
}  // namespace trv::test
