/*
 * Checks how S3M data becomes the player's module: first the note and command translators on their
 * own, then whole files. Most loader tests fill an S3mSpec, have buildS3m turn it into file bytes,
 * run loadS3m on them and compare the resulting module, options, patches or report text. The
 * damage tests patch or shorten those bytes after building, using the offsets the builder reports.
 * One test also renders a file to sound and measures its pitch. Tests assert the load result
 * before they look into the module, because the later indexing relies on a completed load.
 */
#include "formats/screamtracker/s3m.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"
#include "support/pcm_probe.h"
#include "support/s3m_builder.h"

namespace trv {
namespace {

using test::S3mCell;
using test::S3mInstrument;
using test::S3mPattern;
using test::S3mSpec;

// Builds the file and loads it in one step. Tests that read the report pass a verbosity of 1 or 2;
// those that need the raw bytes or kept patches call runLoader themselves.
std::unique_ptr<test::LoaderRun> load(const S3mSpec& spec, int verbosity = 0) {
    return test::runLoader(loadS3m, test::buildS3m(spec), verbosity);
}

using test::eventOf;

// The high nibble is the octave and the low nibble the semitone, and notes count from 1: 0x2B
// gives 2 * 12 + 11 + 1 = 36, and 0x71 gives 7 * 12 + 1 + 1 = 86. 0xFE and 0xFF are markers and
// must be caught before this sum.
TEST(S3mNotes, StoredNoteBytes) {
    const struct {
        int stored;
        int expected;
    } cases[] = {{0x40, 49}, {0x00, 1}, {0x2B, 36}, {0x71, 86}, {0xFE, note::KeyOff}, {0xFF, note::None}};
    for (const auto& c : cases)
        EXPECT_EQ(s3m::convertNote(static_cast<std::uint8_t>(c.stored)), c.expected) << std::hex << c.stored;
}

// SpeedTempo carries both speeds and tempos, split by value, which explains the edge cases. A with
// 0x21 needs SetSpeedS3m or it would act as a tempo, while T with 0x01 to 0x20 is raised to 0x21
// or it would act as a speed. S commands are renumbered by their high nibble: S11 becomes 0x31,
// S23 becomes 0x53, SB2 becomes 0x62. An empty Command means that the letter or subcommand is
// dropped.
TEST(S3mCommands, LetterTranslation) {
    const struct {
        char letter;
        int param;
        Command expected;
    } cases[] = {
        {'A', 0x06, {fx::SpeedTempo, 0x06}},
        {'A', 0x20, {fx::SpeedTempo, 0x20}},
        {'A', 0x21, {fx::SetSpeedS3m, 0x21}},
        {'B', 0x02, {fx::PositionJump, 0x02}},
        {'C', 0x32, {fx::PatternBreak, 0x32}},
        {'D', 0x0F, {fx::VolumeSlide, 0x0F}},
        {'E', 0xF1, {fx::PortaDown, 0xF1}},
        {'F', 0x10, {fx::PortaUp, 0x10}},
        {'G', 0x20, {fx::TonePorta, 0x20}},
        {'H', 0x44, {fx::Vibrato, 0x44}},
        {'I', 0x21, {fx::Tremor, 0x21}},
        {'K', 0x03, {fx::VibratoVolSlide, 0x03}},
        {'L', 0x30, {fx::TonePortaVolSlide, 0x30}},
        {'O', 0x80, {fx::SampleOffset, 0x80}},
        {'Q', 0x13, {fx::MultiRetrigger, 0x13}},
        {'R', 0x55, {fx::Tremolo, 0x55}},
        {'T', 0x20, {fx::SpeedTempo, 0x21}},
        {'T', 0x01, {fx::SpeedTempo, 0x21}},
        {'T', 0x00, {fx::SpeedTempo, 0x00}},
        {'T', 0x21, {fx::SpeedTempo, 0x21}},
        {'T', 0x96, {fx::SpeedTempo, 0x96}},
        {'V', 0x30, {fx::SetGlobalVolume, 0x30}},
        {'M', 0x10, {}}, {'N', 0x10, {}}, {'P', 0x10, {}}, {'U', 0x10, {}},
        {'W', 0x10, {}}, {'X', 0x10, {}}, {'Y', 0x10, {}}, {'Z', 0x10, {}},
        {'@', 0x10, {}},   // command 0
        {'S', 0x01, {fx::Extended, 0x01}},
        {'S', 0x11, {fx::Extended, 0x31}},
        {'S', 0x23, {fx::Extended, 0x53}},
        {'S', 0x32, {fx::Extended, 0x42}},
        {'S', 0x41, {fx::Extended, 0x71}},
        {'S', 0x53, {}}, {'S', 0x61, {}}, {'S', 0x71, {}}, {'S', 0x91, {}}, {'S', 0xA1, {}},
        {'S', 0x8C, {fx::SetChannelPan, 0xC0}},
        {'S', 0xB2, {fx::Extended, 0x62}},
        {'S', 0xC0, {}},
        {'S', 0xC3, {fx::Extended, 0xC3}},
        {'S', 0xD2, {fx::Extended, 0xD2}},
        {'S', 0xE4, {fx::Extended, 0xE4}},
        {'S', 0xF1, {fx::Extended, 0xF1}},
    };
    for (const auto& c : cases) {
        // A new translator for each case keeps one row's memory from leaking into the next. J,
        // which depends on that memory, has its own loader test below.
        s3m::CommandTranslator t;
        // The file stores letters as numbers from 1, so 'A' - '@' is 1 and '@' itself stands for
        // 0, no command.
        const Command got = t.translate(0, static_cast<std::uint8_t>(c.letter - '@'), static_cast<std::uint8_t>(c.param));
        EXPECT_EQ(got, c.expected) << c.letter << std::hex << c.param << " gave " << int(got.effect) << "/"
                                   << int(got.param);
    }
}

// Command 10 is J. A zero parameter is replaced at load time by the channel's last non-zero one,
// so the translator's memory must survive the change of pattern and be kept apart for each
// channel.
TEST(S3mLoader, ArpeggioMemoryIsPerChannelAndSpansPatterns) {
    S3mSpec spec;
    spec.orders = {0, 1};
    spec.patterns = {
        S3mPattern{{{.row = 0, .channel = 0, .command = 10, .param = 0x37}}},
        S3mPattern{{{.row = 0, .channel = 0, .command = 10, .param = 0},
                    {.row = 0, .channel = 1, .command = 10, .param = 0},
                    {.row = 1, .channel = 0, .command = 10, .param = 0x12},
                    {.row = 2, .channel = 0, .command = 10, .param = 0}}},
    };
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    // Pattern 1 opens with J00 on two channels: channel 0 takes 0x37 from pattern 0, while channel
    // 1 has nothing to repeat and keeps 0. The 0x12 on row 1 then replaces 0x37 as the value that
    // row 2 repeats.
    EXPECT_EQ(eventOf(m, 1, 0, 0).param, 0x37);
    EXPECT_EQ(eventOf(m, 1, 1, 0).param, 0x00);
    EXPECT_EQ(eventOf(m, 1, 0, 2).param, 0x12);
    EXPECT_EQ(eventOf(m, 1, 0, 2).effect, fx::Arpeggio);
}

TEST(S3mLoader, HeaderFieldsAndPlayerFlags) {
    // Flags expected in every case whatever the tracker version; expectFlags in the table adds
    // those that vary.
    const int always = flags::S3mParameters | flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                       flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    // The version's top digit names the tracker and the other three give its version, so 0x3213 is
    // Impulse Tracker 2.13. Slides on the first tick come from version 0x1300 or from file flag
    // 0x40, as the first and third rows show separately. File flag 0x10 ends up in the module
    // header as AmigaRange, not among the player flags.
    const struct {
        int version;
        int fileFlags;
        int expectFlags;
        int headerFlags;
        const char* tracker;
    } cases[] = {
        {0x1300, 0, flags::SlidesOnFirstTick | flags::VolumeScaledAtSet, 0, "Scream Tracker 3.00"},
        {0x1320, 0x10, flags::VolumeScaledAtSet, hdr::AmigaRange, "Scream Tracker 3.20"},
        {0x3213, 0x40, flags::SlidesOnFirstTick, 0, "Impulse Tracker 2.13"},
        {0x2104, 0, 0, 0, "Imago Orpheus 1.04"},
        {0x5123, 0, 0, 0, "unknown (5) version 1.23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracker);
        S3mSpec spec;
        // The tab must turn into a space and the trailing blanks must go, which leaves "Tune One".
        spec.title = "Tune\tOne   ";
        spec.version = c.version;
        spec.flags = c.fileFlags;
        spec.speed = 3;
        spec.tempo = 150;
        // The markers 0xFE and 0xFF are kept in the order list and counted, so the song length is
        // 5 and not 3.
        spec.orders = {1, 0, 0xFE, 1, 0xFF};
        spec.patterns = {S3mPattern{}, S3mPattern{}};
        // Verbosity 1 is needed for the tracker name line that is searched for below.
        const auto run = load(spec, 1);
        const std::string out = run->reportText();
        ASSERT_EQ(run->result, 0);
        const auto& h = run->module.header;
        EXPECT_EQ(run->options.moduleName, "Tune One");
        EXPECT_EQ(run->options.moduleType, "SCRM (S3M)");
        EXPECT_EQ(run->options.c4Rate, 8363);
        // Default flags are masked out, so the comparison sees just what the loader added to them.
        EXPECT_EQ(run->options.flags & ~run->options.defaultFlags, always | c.expectFlags);
        EXPECT_EQ(h.flags, c.headerFlags);
        EXPECT_EQ(h.songLength, 5);
        EXPECT_EQ(h.patternCount, 2);
        // Two patterns of four channels each give eight tracks.
        EXPECT_EQ(h.trackCount, 8);
        EXPECT_EQ(h.initialSpeed, 3);
        EXPECT_EQ(h.initialTempo, 150);
        // Six entries are compared although the song has five, to show that the one after the end
        // is 0.
        EXPECT_EQ((std::vector<int>(run->module.orders.begin(), run->module.orders.begin() + 6)),
                  (std::vector<int>{1, 0, 0xFE, 1, 0xFF, 0}));
        EXPECT_NE(out.find(std::string("Tracker name   : ") + c.tracker + "\n"), std::string::npos) << out;
    }
}

// Pans come from three sources. With the top bit of the master volume clear (0x30) all channels
// are centred at 128. With it set, settings 0 to 7 give 0 and 8 to 15 give 255. A pan table entry
// such as 0x23 then overrides that with its low nibble times 16, 0x30, while an entry of 0 leaves
// the channel's pan alone.
TEST(S3mLoader, ChannelPans) {
    std::array<std::uint8_t, 32> sixteen{};
    sixteen.fill(0xFF);
    for (int i = 0; i < 16; ++i) sixteen[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::array<std::uint8_t, 32> mixed{};
    mixed.fill(0xFF);
    // The last channel in use is number 4, so five channels are expected: the gap at channel 2 is
    // counted, which keeps later channels at their own index. That channel still has a pan, 255,
    // and the table's 0x2F changes it to 0xF0.
    mixed[0] = 3; mixed[1] = 12; mixed[3] = 16; mixed[4] = 27;   // channel 2 off
    const struct {
        const char* what;
        std::array<std::uint8_t, 32> settings;
        int master;
        bool panTable;
        int channels;
        std::vector<int> pans;
    } cases[] = {
        {"stereo, 8 left then 8 right", sixteen, 0xB0, false, 16,
         {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"mono", sixteen, 0x30, false, 16, std::vector<int>(16, 128)},
        {"AdLib channels and a gap", mixed, 0x80, false, 5, {0, 255, 255, 254, 253}},
        {"pan table over stereo", mixed, 0x80, true, 5, {0x30, 255, 0xF0, 254, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S3mSpec spec;
        spec.channelSettings = c.settings;
        spec.masterVolume = c.master;
        spec.panTable = c.panTable;
        // Filled in for every case, but it takes effect just where panTable is set; the third and
        // fourth cases differ in nothing else.
        spec.pans = {0x23, 0, 0x2F, 0, 0x38};
        const auto run = load(spec);
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(run->module.header.channelCount, c.channels);
        std::vector<int> pans;
        for (int i = 0; i < c.channels; ++i) pans.push_back(run->module.channels[static_cast<std::size_t>(i)].pan);
        EXPECT_EQ(pans, c.pans);
    }
}

// Follows packed cells into events. Volumes are stored plus one so that 0 can mean no volume: 40
// becomes 41, and an explicit volume of 0 becomes 1. A note byte of 0xFF leaves the note empty but
// keeps the instrument beside it.
TEST(S3mLoader, PatternEvents) {
    S3mSpec spec;
    spec.orders = {0, 2};
    spec.patterns = {
        S3mPattern{{{.row = 0, .channel = 0, .note = 0x40, .instrument = 3, .volume = 40, .command = 1, .param = 5},
                    {.row = 5, .channel = 3, .note = 0xFE, .instrument = 0},
                    {.row = 5, .channel = 9, .note = 0x41, .instrument = 1, .volume = 10, .command = 4, .param = 1},
                    {.row = 63, .channel = 2, .volume = 0},
                    {.row = 63, .channel = 1, .command = 20, .param = 0x20}}},
        S3mPattern{{}, true},
        S3mPattern{{{.row = 10, .channel = 1, .note = 0xFF, .instrument = 2}}},
    };
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    // The pattern list has one entry more than the three stored patterns, while the tracks are
    // exactly 3 * 4 = 12. Both sizes are asserted first because the loops below index into them.
    ASSERT_EQ(m.patterns.size(), 4u);
    ASSERT_EQ(m.tracks.size(), 12u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m.patterns[static_cast<std::size_t>(k)].rows, 64);
        // Tracks are numbered pattern by pattern, so channel 1 of pattern 2 uses track 2 * 4 + 1 =
        // 9.
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.patterns[static_cast<std::size_t>(k)].trackIndex[static_cast<std::size_t>(j)], k * 4 + j);
    }
    for (const auto& t : m.tracks) EXPECT_EQ(t.rows, 64);
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 3, 41, fx::SpeedTempo, 5, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 3, 5), (Event{note::KeyOff, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 63), (Event{0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 63), (Event{0, 0, 0, fx::SpeedTempo, 0x21, 0, 0}));
    EXPECT_EQ(eventOf(m, 2, 1, 10), (Event{0, 2, 0, 0, 0, 0, 0}));
    // Channel 9 is beyond the four in use: read and dropped, the row still ends.
    int nonEmpty = 0;
    for (const auto& t : m.tracks)
        for (const auto& e : t.events) nonEmpty += e != Event{};
    // Pattern 0 has five cells, of which the one on channel 9 is dropped, and pattern 2 has one: 4
    // + 1 = 5. A stray event left by the dropped cell would raise the count.
    EXPECT_EQ(nonEmpty, 5);
}

// Four kinds of record in one file: an 8-bit loop, a 16-bit loop, a name without a sample, and an
// AdLib voice. Each takes a sample slot even when it has no sample data, so instrument and sample
// numbers stay in step and the fourth instrument refers to sample 3.
TEST(S3mLoader, SampleAndAdlibInstruments) {
    S3mSpec spec;
    S3mInstrument looped;
    looped.name = "Looped\x01 sample with a very long name";
    looped.data = std::vector<std::uint8_t>(100, 0x80);
    looped.loopStart = 10;
    looped.loopEnd = 90;
    looped.flags = 1;
    looped.volume = 48;
    looped.rate = 16726;
    S3mInstrument wide;
    wide.data = std::vector<std::uint8_t>(64, 0);
    wide.loopStart = 4;
    wide.loopEnd = 30;
    // Bit 4 marks 16-bit data and bit 1 a loop.
    wide.flags = 4 | 1;
    S3mInstrument empty;
    empty.type = 0;
    empty.name = "just a name";
    empty.signature = "\0\0\0\0";
    S3mInstrument adlib;
    adlib.type = 2;
    adlib.name = "organ";
    adlib.volume = 20;
    adlib.rate = 16726;
    spec.instruments = {looped, wide, empty, adlib};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    ASSERT_EQ(m.header.instrumentCount, 4);
    ASSERT_EQ(m.header.sampleCount, 4);
    ASSERT_EQ(m.instruments.size(), 4u);

    const Instrument& a = m.instruments[0];
    // The control character becomes a space, hence two spaces in a row, and the name is cut to 24
    // characters although the record has room for 28.
    EXPECT_EQ(a.name, "Looped  sample with a ve");
    EXPECT_EQ(a.subInstrumentCount, 1);
    ASSERT_EQ(a.subInstruments.size(), 1u);
    EXPECT_EQ(a.subInstruments[0].volume, 48);
    EXPECT_EQ(a.subInstruments[0].pan, 128);
    EXPECT_EQ(a.subInstruments[0].sampleIndex, 0);
    // The rate 16726 is twice 8363, one octave up, and is expressed as 12 semitones of transpose.
    EXPECT_EQ(a.subInstruments[0].transpose, 12);
    EXPECT_EQ(m.samples[0], (Sample{a.name, 100, 10, 90, smp::Loop}));

    // 16-bit lengths and loop points count samples: the record counts bytes.
    EXPECT_EQ(m.samples[1].length, 64);
    // Loop points are doubled to bytes: 4 * 2 = 8 and 30 * 2 = 60. The 64 data bytes are 32
    // samples, so the length comes back as 64.
    EXPECT_EQ(m.samples[1].loopStart, 8);
    EXPECT_EQ(m.samples[1].loopEnd, 60);
    EXPECT_EQ(m.samples[1].flags, smp::Loop | smp::Bits16);
    EXPECT_EQ(m.instruments[1].subInstruments[0].sampleIndex, 1);

    // A record of type 0 has no subinstrument to play, but its name is kept, as songs often carry
    // text there.
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);
    EXPECT_EQ(m.instruments[2].name, "just a name");
    EXPECT_EQ(m.samples[2].length, 0);

    const Instrument& fm = m.instruments[3];
    EXPECT_EQ(fm.name, "organ");
    EXPECT_EQ(fm.subInstrumentCount, 1);
    EXPECT_EQ(fm.subInstruments[0].volume, 20);
    EXPECT_EQ(fm.subInstruments[0].transpose, 24);   // one octave above the rate's note
    EXPECT_EQ(fm.subInstruments[0].sampleIndex, 3);
    // The slot stays at its defaults because an FM voice has registers instead of sample data.
    EXPECT_EQ(m.samples[3], Sample{});
}

// The C-4 rate is a 32-bit field: later trackers store rates above 65535,
// which must not lose their high word (70000 Hz played as 4464 Hz, about
// four octaves low). Rendered, C-4 sounds at the rate to within the
// player's eighth-semitone steps.
TEST(S3mRender, MiddleCRateUsesAll32Bits) {
    // One wave period is 64 samples, so the pitch heard is the playback rate divided by 64.
    constexpr int kRate = 44100, kPeriod = 64;
    for (const std::uint32_t rate : {8363u, 65535u, 70000u}) {
        SCOPED_TRACE(rate);
        test::S3mSpec s;
        test::S3mInstrument in;
        // A square wave of 64 whole periods, looped end to end without a seam. 0xD0 and 0x30 lie
        // equally far from the middle whether bytes are read as signed or unsigned, so the wave
        // crosses zero evenly.
        for (int i = 0; i < kPeriod * 64; ++i) in.data.push_back(i % kPeriod < kPeriod / 2 ? 0xD0 : 0x30);
        in.loopEnd = static_cast<std::uint32_t>(in.data.size());
        in.flags = 1;
        in.rate = rate;
        s.instruments = {in};
        // Command 3 is C, a pattern break on row 15, which keeps the rendering short.
        s.patterns[0].cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
                               {.row = 15, .channel = 0, .command = 3, .param = 0}};
        const auto bytes = test::buildS3m(s);
        const auto run = test::runLoader(loadS3m, bytes);
        ASSERT_EQ(run->result, ld::Loaded);
        const test::Rendering r = test::renderModule(bytes, "rate.s3m", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        // The factor 6864 / 6847 is the small offset of the player's C-4 from the nominal rate.
        // For 8363 this gives about 131.0 Hz and for 70000 about 1096.5 Hz.
        const double expected = rate * 6864.0 / 6847.0 / kPeriod;
        // An eighth of a semitone is about 0.72 percent, so a tolerance of 0.8 percent allows one
        // step and no more. The measured window skips the first 2000 frames.
        EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, 2000, 40000), expected, expected * 0.008);
    }
}

// Sample format 1 is signed and 2 is unsigned. The bytes reach the driver unchanged in both cases,
// and just the Unsigned mode bit tells it how to read them.
TEST(S3mLoader, SampleDataAndFmPatches) {
    for (const int format : {1, 2}) {
        SCOPED_TRACE(format);
        S3mSpec spec;
        spec.sampleFormat = format;
        S3mInstrument pcm;
        pcm.data = {0x80, 0x81, 0x7F, 0x00, 0xFF, 0x10, 0x20};
        S3mInstrument adlib;
        adlib.type = 2;
        adlib.registers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        spec.instruments = {pcm, adlib};
        // Patches have to be kept by the test drivers, or there would be nothing to compare after
        // the load.
        const auto run = test::runLoader(loadS3m, test::buildS3m(spec), {.keepPatches = true});
        ASSERT_EQ(run->result, 0);
        const Patch* sample = run->drivers.patch(0);
        ASSERT_NE(sample, nullptr);
        // The comparison stops at the patch's length, so it holds even if the buffer has room
        // beyond it.
        EXPECT_EQ(std::vector<std::uint8_t>(sample->data.begin(), sample->data.begin() + sample->length), pcm.data);
        EXPECT_EQ(sample->mode & patchmode::Unsigned, format == 2 ? patchmode::Unsigned : 0);
        const Patch* fm = run->drivers.patch(1);
        ASSERT_NE(fm, nullptr);
        EXPECT_TRUE(fm->isFm());
        // Twelve values are given but eleven compared, the number of register bytes in the record.
        EXPECT_EQ(std::vector<std::uint8_t>(fm->data.begin(), fm->data.begin() + 11),
                  (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }
}

TEST(S3mLoader, RejectsWrongSignatures) {
    // The record under test comes second, behind a default one, so the check must reach past the
    // first instrument.
    const auto withInstrument = [](int type, const char* sig) {
        S3mSpec spec;
        S3mInstrument in;
        in.type = type;
        in.signature = sig;
        in.data = {1, 2, 3, 4, 5, 6};
        spec.instruments = {S3mInstrument{}, in};
        return spec;
    };
    // The signature has to match the type: SCRS for samples, SCRI for AdLib types. A mismatch is
    // Damaged and not NotThisFormat, because the file header has already identified the file.
    const struct {
        const char* what;
        S3mSpec spec;
        int expected;
    } cases[] = {
        {"sample record signed as AdLib", withInstrument(1, "SCRI"), ld::Damaged},
        {"AdLib record signed as sample", withInstrument(2, "SCRS"), ld::Damaged},
        {"AdLib drum type", withInstrument(7, "SCRI"), ld::Loaded},
        {"empty record need not be signed", withInstrument(0, "xxxx"), ld::Loaded},
    };
    for (const auto& c : cases) EXPECT_EQ(load(c.spec)->result, c.expected) << c.what;

    auto bytes = test::buildS3m(S3mSpec{});
    // Byte 47 is the last character of the header signature at 44 to 47. Without it the file is
    // not recognised as S3M at all, and the same goes for an empty file.
    bytes[47] = 'X';
    EXPECT_EQ(test::runLoader(loadS3m, bytes)->result, ld::NotThisFormat);
    EXPECT_EQ(test::runLoader(loadS3m, {})->result, ld::NotThisFormat);
}

// Each block changes a fresh copy of one good file, so the damages do not add up. The layout
// filled in by buildS3m tells where the pointers, records and sample data ended up.
TEST(S3mLoader, DamagedFilesLoadSafelyOrAreRejected) {
    S3mSpec spec;
    S3mInstrument in;
    in.data = std::vector<std::uint8_t>(300, 7);
    in.loopEnd = 300;
    in.flags = 1;
    spec.instruments = {in, in};
    spec.patterns = {S3mPattern{{{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .command = 1, .param = 3}}}};
    test::S3mLayout lay;
    const auto good = test::buildS3m(spec, &lay);

    // Counts that need more table than the file holds.
    for (std::size_t at : {34u, 36u, 32u}) {
        auto bytes = good;
        // Offsets 34, 36 and 32 hold the instrument, pattern and order counts; both bytes at 0xFF
        // make the count 65535.
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFF;
        EXPECT_EQ(test::runLoader(loadS3m, bytes)->result, ld::Damaged) << at;
    }
    // Paragraph pointers beyond the end: the records read as zeros.
    {
        auto bytes = good;
        // Pointers count paragraphs of 16 bytes, so 0xFFFF points to byte 1048560, far past this
        // file. The second line hits the second instrument, as each pointer takes two bytes.
        bytes[lay.patternPointers] = bytes[lay.patternPointers + 1] = 0xFF;
        bytes[lay.instrumentPointers + 2] = bytes[lay.instrumentPointers + 3] = 0xFF;
        EXPECT_EQ(test::runLoader(loadS3m, bytes)->result, ld::Loaded);
    }
    // A sample longer than the file is cut to what the file holds.
    {
        auto bytes = good;
        // The length is a 32-bit little-endian value at offset 16 of the record, so its top byte
        // is at 16 + 3 and the length of 300 grows to 0x7F00012C.
        bytes[lay.instruments[0] + 16 + 3] = 0x7F;
        const auto run = test::runLoader(loadS3m, bytes);
        ASSERT_EQ(run->result, ld::Loaded);
        // What remains is everything from the start of the first sample's data to the end of the
        // file.
        EXPECT_EQ(static_cast<std::size_t>(run->module.samples[0].length), bytes.size() - lay.sampleData[0]);
    }
    // Truncated anywhere: never a crash, and a recognised header never reads as another format.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const auto run = test::runLoader(loadS3m, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)});
        // The header signature ends at byte 47, so 48 bytes are the least that can be recognised.
        // From there on a short file may load or be rejected as Damaged, but it must still be
        // claimed as S3M.
        if (n < 48) EXPECT_EQ(run->result, ld::NotThisFormat) << n;
        else EXPECT_TRUE(run->result == ld::Loaded || run->result == ld::Damaged) << n;
    }
}

// Compares the whole report at verbosity 2, so a change in wording, spacing or line order fails
// here.
TEST(S3mLoader, ReportLines) {
    S3mSpec spec;
    spec.title = "Report";
    S3mInstrument in;
    in.name = "bass";
    in.data = std::vector<std::uint8_t>(0x20, 0);
    in.loopStart = 2;
    in.loopEnd = 0x20;
    in.flags = 1;
    in.volume = 0x30;
    S3mInstrument blank;
    // The unnamed record of type 0 counts towards the two instruments but gets no line of its own.
    blank.type = 0;
    spec.instruments = {in, blank};
    spec.panTable = true;
    spec.patterns = {S3mPattern{}, S3mPattern{{}, true}};
    const auto run = load(spec, 2);
    ASSERT_EQ(run->result, 0);
    // Length, loop start, loop end and volume are printed in hexadecimal, the rate in decimal:
    // 0x20 bytes appear as 0020 and volume 0x30 as V30, next to 8363. The module length counts
    // orders and not stored patterns, hence 1 against 2.
    EXPECT_EQ(run->reportText(),
              "Module title   : Report\n"
              "Module type    : SCRM (S3M)\n"
              "Tracker name   : Scream Tracker 3.20\n"
              "Module length  : 1 patterns\n"
              "Stereo enabled : yes\n"
              "Pan settings   : yes\n"
              "Stored patterns: 2 .\n"
              "Instruments    : 2 \n"
              "[ 1] bass                         0020 0002 0020 L V30  8363 ..\n");
}

}  // namespace
}  // namespace trv
