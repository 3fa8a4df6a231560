/*
 * Builds small Protracker-family modules in memory, alters a few bytes of each and checks what
 * loadMod makes of them. Most tests go through ModLoad, which runs the load sequence once in its
 * constructor and keeps the result, the module and the stderr report for later checks. Tests that
 * need files beside the module, raw bytes or an open patch store drive LoadSequenceHarness
 * themselves, and must prepare those before calling load. The cases move from recognising the
 * format and naming the tracker, through patterns, instruments, report and samples, to cut and
 * random files.
 */
#include "formats/protracker/mod.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "formats/formats.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/load_sequence_harness.h"
#include "support/mod_fixture.h"

namespace trv {
namespace {

using test::LoadSequenceHarness;
using test::ModCell;
using test::ModFixture;

// Loads a fixture through the whole load sequence with the MOD loader as
// the only format; the report of the given verbosity is kept.
struct ModLoad {
    // Owns the options and the loaded module, so a test can read h.module and h.options for as
    // long as its ModLoad lives.
    LoadSequenceHarness h{loadMod};
    int result = 0;     // 0 when loaded (the duration is kept apart)
    // The raw value from load: a duration when it is 0 or more, and on failure the same negative
    // code as result.
    int duration = 0;
    std::string report;

    // All the work happens here. The options are set before the load that reads them, and the
    // stderr capture starts and ends inside the constructor. Google Test allows only one such
    // capture at a time, so this is what lets a test keep several ModLoad objects side by side.
    explicit ModLoad(const ModFixture& f, int verbosity = 1, int defaultFlags = 0x1000080) {
        h.options.verbosity = verbosity;
        h.options.defaultFlags = defaultFlags;
        testing::internal::CaptureStderr();
        const int r = h.load(f.build(), "song.mod");
        result = r < 0 ? r : 0;
        duration = r;
        report = testing::internal::GetCapturedStderr();
    }
    const ModuleHeader& header() const { return h.module.header; }
    // Cuts the tracker's name out of the captured report: the text after the 17-character label up
    // to the line's end, so "Tracker name   : Protracker" gives "Protracker". Without such a line,
    // as at verbosity 0, the result is empty.
    std::string tracker() const {
        const std::string label = "Tracker name   : ";
        const auto at = report.find(label);
        if (at == std::string::npos) return "";
        return report.substr(at + label.size(), report.find('\n', at) - at - label.size());
    }
};

// Every instrument in use, none with a loop length of 0: the file looks
// like nothing but a plain Protracker module.
ModFixture allInstrumentsUsed() {
    ModFixture f;
    // One word is enough to count as used. The 31 records then hold 62 sample bytes in all, and a
    // case can empty or alter a single record without the others steering the tracker guess.
    for (auto& inst : f.instruments) inst.lengthWords = 1;
    return f;
}

// Each row swaps only the signature and the number of channels written. Digit forms are taken from
// 1 to 32 channels, so 01CH and 32CH load while 00CH and 33CH do not.
TEST(ModSignature, TableAndDigitForms) {
    struct Case {
        const char* signature;
        int channels;      // 0 = rejected
        const char* type;
        const char* tracker;
        bool amigaRange;
    };
    const Case cases[] = {
        {"M.K.", 4, "M.K. (4 channel MOD)", "Protracker", true},
        {"M!K!", 4, "M!K! (4 channel MOD)", "Protracker", true},
        {"M&K!", 4, "M&K! (4 channel MOD)", "Noisetracker", true},
        {"N.T.", 4, "N.T. (4 channel MOD)", "Noisetracker", true},
        {"6CHN", 6, "6CHN (6 channel MOD)", "(unknown)", false},
        {"8CHN", 8, "8CHN (8 channel MOD)", "(unknown)", false},
        {"CD81", 8, "CD81 (8 channel MOD)", "Octalyser", false},
        {"2CHN", 2, "2CHN (Multichannel MOD)", "TakeTracker/FastTracker II", false},
        {"9CHN", 9, "9CHN (Multichannel MOD)", "TakeTracker/FastTracker II", false},
        {"10CH", 10, "10CH (Multichannel MOD)", "TakeTracker/FastTracker II", false},
        {"32CH", 32, "32CH (Multichannel MOD)", "TakeTracker/FastTracker II", false},
        {"01CH", 1, "01CH (Multichannel MOD)", "TakeTracker/FastTracker II", false},
        {"33CH", 0, "", "", false},
        {"99CH", 0, "", "", false},
        {"00CH", 0, "", "", false},
        {"0CHN", 0, "", "", false},
        {"ACHN", 0, "", "", false},
        {"1xCH", 0, "", "", false},
        {"M.K!", 0, "", "", false},
        {"FLT4", 0, "", "", false},
        {"", 0, "", "", false},
    };
    for (const auto& c : cases) {
        ModFixture f = allInstrumentsUsed();
        f.signature = c.signature;
        // Refused rows still get a well-formed four-channel body, so the signature is what turns
        // them away.
        f.channels = c.channels ? c.channels : 4;
        ModLoad load(f);
        if (c.channels == 0) {
            // A refused file leaves no module to look into, so the remaining checks are skipped.
            EXPECT_EQ(load.result, ld::NotThisFormat) << c.signature;
            continue;
        }
        ASSERT_EQ(load.result, 0) << c.signature;
        EXPECT_EQ(load.header().channelCount, c.channels) << c.signature;
        EXPECT_EQ(load.h.options.moduleType, c.type) << c.signature;
        EXPECT_EQ(load.tracker(), c.tracker) << c.signature;
        EXPECT_EQ((load.header().flags & hdr::AmigaRange) != 0, c.amigaRange) << c.signature;
        // The fixture has one pattern and each channel gets a track of its own, so tracks and
        // channels are equal in number, and the last track index is one less.
        EXPECT_EQ(load.header().trackCount, c.channels) << c.signature;
        // The loader keeps one more pattern entry than the file has patterns: here one stored
        // pattern and the extra one.
        ASSERT_EQ(load.h.module.patterns.size(), 2u);
        ASSERT_EQ(load.h.module.patterns[0].trackIndex.size(), static_cast<std::size_t>(c.channels));
        EXPECT_EQ(load.h.module.patterns[0].trackIndex.back(), c.channels - 1);
        // Both flags are expected above four channels and neither at four or fewer, which includes
        // 2CHN and 01CH. The mask leaves the other option bits out of the comparison.
        const int multichannelFlags = flags::KeepChannelWithoutInstrument | flags::InstrumentOnlyPending;
        EXPECT_EQ(load.h.options.flags & multichannelFlags, c.channels > 4 ? multichannelFlags : 0) << c.signature;
    }
}

// Each tweak starts from the plain Protracker file, whose restart byte is 0x7F. Restart bytes 0x7F
// and 0x78, and one equal to the pattern count, load as position 0, while a 5 is kept. Several
// rows set two clues at once to fix which one wins: a disk label beside a silent one-word
// instrument gives Noisetracker, not "Probably converted".
TEST(ModTrackerGuess, Branches) {
    struct Case {
        const char* what;
        std::function<void(ModFixture&)> tweak;
        const char* tracker;
        int restart;
        int channels;
        bool amigaRange;
    };
    // Gives record i a name that starts with a sample disk, which the guess treats as a sign of
    // Soundtracker origin.
    const auto label = [](ModFixture& f, int i) { f.instruments[static_cast<std::size_t>(i)].name = "st-01:drum"; };
    const Case cases[] = {
        {"restart 0x7F, loops all set", [](ModFixture&) {}, "Protracker", 0, 4, true},
        {"restart 0x7F with a zero loop length",
         [](ModFixture& f) { f.instruments[3].loopLengthWords = 0; }, "Protracker clone", 0, 4, true},
        {"restart 0x78", [](ModFixture& f) { f.restartByte = 0x78; }, "Noisetracker", 0, 4, true},
        {"restart equal to the pattern count, disk label",
         [&](ModFixture& f) { f.restartByte = 1; label(f, 2); }, "Soundtracker", 0, 4, true},
        {"a one-word silent instrument",
         [](ModFixture& f) { f.restartByte = 5; f.instruments[7].volume = 0; }, "Probably converted", 5, 4, true},
        {"a disk label keeps the restart-byte guess",
         [&](ModFixture& f) { f.restartByte = 5; label(f, 0); }, "Noisetracker", 5, 4, true},
        {"an empty instrument with loop length 1",
         [](ModFixture& f) { f.restartByte = 5; f.instruments[30].lengthWords = 0; }, "old Noisetracker", 5, 4, true},
        {"an empty instrument, 6 channels",
         [](ModFixture& f) { f.signature = "6CHN"; f.channels = 6; f.restartByte = 5; f.instruments[30].lengthWords = 0; },
         "Octalyser", 5, 6, false},
        {"nothing special", [](ModFixture& f) { f.restartByte = 5; }, "Maybe Protracker", 5, 4, true},
        {"15 instruments and a disk label",
         [&](ModFixture& f) {
             f.restartByte = 5;
             // Empties records 15 to 30, counted from 0, with their loop lengths also 0. Only the
             // first fifteen stay in use, which separates this case from the next one, where a
             // single zero loop length beside a disk label gives "Unknown (converted?)".
             for (int i = 15; i < 31; ++i) f.instruments[static_cast<std::size_t>(i)] = {"", 0, 0, 64, 0, 0, {}, false};
             // Index 14 is the last of the fifteen records still in use.
             label(f, 14);
         },
         "converted 15 instrument", 5, 4, true},
        {"zero loop length and a disk label",
         [&](ModFixture& f) { f.restartByte = 5; f.instruments[1].loopLengthWords = 0; label(f, 20); },
         "Unknown (converted?)", 5, 4, true},
        {"zero loop length, 4 channels",
         [](ModFixture& f) { f.restartByte = 5; f.instruments[1].loopLengthWords = 0; }, "Fast Tracker", 5, 4, false},
        {"zero loop length, 8 channels",
         [](ModFixture& f) { f.signature = "8CHN"; f.channels = 8; f.restartByte = 0; f.instruments[1].loopLengthWords = 0; },
         "Fast Tracker", 0, 8, false},
        {"8 channels, restart 0x7F", [](ModFixture& f) { f.signature = "8CHN"; f.channels = 8; }, "(unknown)", 0, 8, false},
        {"8 channels of data behind M.K.", [](ModFixture& f) { f.channels = 8; }, "Mod's Grave", 0, 8, true},
    };
    for (const auto& c : cases) {
        ModFixture f = allInstrumentsUsed();
        c.tweak(f);
        ModLoad load(f);
        ASSERT_EQ(load.result, 0) << c.what;
        EXPECT_EQ(load.tracker(), c.tracker) << c.what;
        EXPECT_EQ(load.header().restartPosition, c.restart) << c.what;
        EXPECT_EQ(load.header().channelCount, c.channels) << c.what;
        // The range follows the guess and not just the channel count: a four-channel file taken
        // for Fast Tracker loses the flag, and Mod's Grave keeps it with eight channels.
        EXPECT_EQ((load.header().flags & hdr::AmigaRange) != 0, c.amigaRange) << c.what;
    }
}

TEST(ModTrackerGuess, SizeMatches) {
    // 8 channels of patterns behind "M.K.": Mod's Grave, read as 8 channels.
    ModFixture grave = allInstrumentsUsed();
    // An eight-channel pattern takes 64 x 8 x 4 = 2048 bytes, twice what M.K. promises, and that
    // surplus is what reveals the real layout.
    grave.channels = 8;
    grave.orders = {0, 1};
    grave.songLength = 2;
    // The last cell of the last pattern. It lands in track 1 x 8 + 7 = 15, row 63, only if both
    // patterns were read eight channels wide.
    grave.set(1, 63, 7, {428, 3, 0x0C, 0x20});
    ModLoad g(grave);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(g.h.options.moduleType, "M.K. (WOW M.K. 8 channel MOD)");
    EXPECT_EQ(g.header().trackCount, 16);
    EXPECT_EQ(g.h.module.tracks[15].events[63], (Event{49, 3, 0, 0x0C, 0x20, 0, 0}));

    // 3 channels' worth of patterns is refused, whatever the signature.
    for (const char* sig : {"M.K.", "6CHN", "8CHN"}) {
        ModFixture f = allInstrumentsUsed();
        f.signature = sig;
        // Three channels make 768 bytes a pattern, less than the 1024 of the smallest layout these
        // signatures stand for.
        f.channels = 3;
        EXPECT_EQ(ModLoad(f).result, ld::NotThisFormat) << sig;
    }
    // Only an uncertain signature is tested against the sizes.
    ModFixture sure = allInstrumentsUsed();
    sure.signature = "M!K!";
    sure.channels = 3;
    // The signature is taken; read as four channels the file then lacks its
    // song, which is a damaged file rather than another format.
    EXPECT_NE(ModLoad(sure).result, ld::NotThisFormat);

    // No sample data at all: a song whose samples are in separate files.
    ModFixture song = allInstrumentsUsed();
    // Missing sample data changes the module type from MOD to song, but the tracker guess stays as
    // it was.
    song.writeSamples = false;
    ModLoad s(song);
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.h.options.moduleType, "M.K. (4 channel song)");
    EXPECT_EQ(s.tracker(), "Protracker");
}

// The pattern count is the highest order before the first one of 0x80 or more, plus one: 0 to 4
// before an 0xFF give 5, and the 40 behind it is ignored. With the mark in first place the count
// is still 1. The largest unmarked order, 127, gives 128.
TEST(ModPatterns, CountStopsAtTheFirstMarkedOrder) {
    struct Case {
        std::vector<std::uint8_t> orders;
        int songLength;
        int patterns;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 0xFF, 40}, 7, 5},
        {{0, 7}, 1, 8},                        // past the song length still counts
        {{0x80, 3}, 2, 1},
        {{2, 0xFE, 9}, 3, 3},
        {std::vector<std::uint8_t>(128, 127), 128, 128},
    };
    for (const auto& c : cases) {
        ModFixture f;
        f.orders = c.orders;
        f.songLength = c.songLength;
        ModLoad load(f);
        ASSERT_EQ(load.result, 0);
        EXPECT_EQ(load.header().patternCount, c.patterns);
        // The mark limits the pattern count only. The song length stays as stored, and the orders
        // from the mark onward are kept unchanged too.
        EXPECT_EQ(load.header().songLength, c.songLength);
        EXPECT_EQ(load.h.module.patterns.size(), static_cast<std::size_t>(c.patterns) + 1);
        for (std::size_t i = 0; i < c.orders.size(); ++i) EXPECT_EQ(load.h.module.orders[i], c.orders[i]);
    }
}

TEST(ModPatterns, EventsAreDecodedRowByRow) {
    ModFixture f;
    // Played in reverse, to show that tracks are laid out by pattern number: pattern 1 owns tracks
    // 4 to 7 although it comes first in the song.
    f.orders = {1, 0};
    f.songLength = 2;
    f.set(0, 0, 0, {856, 1, 0x0C, 0x40});
    // Instrument 0x1F needs both halves of the number, which a MOD cell keeps in two different
    // bytes. It must survive although the effect beside it is dropped.
    f.set(0, 0, 3, {0, 0x1F, 0x0A, 0x00});        // parameterless slide dropped
    // The low nibble becomes the high nibble of the pan, so 5 turns into 0x50.
    f.set(0, 1, 1, {0, 0, 0x0E, 0x85});           // E85: note pan
    f.set(0, 1, 2, {0, 0, 0x0E, 0x80});
    // Command 5 joins a tone portamento to a volume slide. With a slide of 0 just the portamento
    // is left, so the event becomes TonePorta.
    f.set(1, 5, 2, {113, 0x10, 0x05, 0x00});      // keeps its tone portamento
    f.set(1, 63, 3, {0, 0, 0x0E, 0x94});          // other E commands stay
    ModLoad load(f);
    ASSERT_EQ(load.result, 0);
    const Module& m = load.h.module;
    ASSERT_EQ(m.tracks.size(), 8u);
    // Goes from pattern and channel through trackIndex to the track, so the checks read an event
    // as a player would find it and don't assume a track order.
    const auto ev = [&](int p, int row, int ch) {
        return m.tracks[static_cast<std::size_t>(m.patterns[static_cast<std::size_t>(p)].trackIndex[static_cast<std::size_t>(ch)])]
            .events[static_cast<std::size_t>(row)];
    };
    EXPECT_EQ(ev(0, 0, 0), (Event{37, 1, 0, fx::SetVolume, 0x40, 0, 0}));
    EXPECT_EQ(ev(0, 0, 3), (Event{0, 0x1F, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ev(0, 1, 1), (Event{0, 0, 0, fx::SetNotePan, 0x50, 0, 0}));
    EXPECT_EQ(ev(0, 1, 2), (Event{0, 0, 0, fx::SetNotePan, 0x00, 0, 0}));
    EXPECT_EQ(ev(1, 5, 2), (Event{72, 0x10, 0, fx::TonePorta, 0, 0, 0}));
    EXPECT_EQ(ev(1, 63, 3), (Event{0, 0, 0, fx::Extended, 0x94, 0, 0}));
    for (const auto& p : {m.patterns[0], m.patterns[1]}) EXPECT_EQ(p.rows, 64);
    for (const auto& t : m.tracks) {
        EXPECT_EQ(t.rows, 64);
        // One entry more than the 64 rows.
        EXPECT_EQ(t.events.size(), 65u);
    }
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{4, 5, 6, 7}));
}

TEST(ModInstruments, RecordsAndLoopRules) {
    struct Case {
        int loopStartWords, loopLengthWords;
        bool fixLoops;
        int loopStart, loopEnd;
        bool loop;
    };
    // Every sample here is 200 bytes long. A loop needs more than one word and an end of at least
    // 9 bytes: start word 1 and length 4 give 2 to 2 + 8 = 10, which loops, while start 0 gives 0
    // to 8, which does not. With the start taken as bytes, 3 and 3 words give 3 to 9. The last row
    // lies past the sample, and its bounds are still recorded as they stand.
    const Case cases[] = {
        {0, 1, false, 0, 2, false},     // one word never loops
        {0, 0, false, 0, 0, false},
        {0, 4, false, 0, 8, false},     // ends below 9 bytes
        {1, 4, false, 2, 10, true},
        {0, 5, false, 0, 10, true},
        {3, 3, true, 3, 9, true},       // loop start taken as bytes
        {2, 3, true, 2, 8, false},
        {100, 20, false, 200, 240, true},
    };
    for (const auto& c : cases) {
        ModFixture f;
        f.instruments[4] = {"\tlead\x01  ", 100, -3, 0x30, c.loopStartWords, c.loopLengthWords, {}, false};
        // HalveLoopStart goes in through the default flags. The other rows pass 0, so they don't
        // get ModLoad's usual default.
        ModLoad load(f, 1, c.fixLoops ? flags::HalveLoopStart : 0);
        ASSERT_EQ(load.result, 0);
        const Sample& s = load.h.module.samples[4];
        EXPECT_EQ(s.length, 200);
        EXPECT_EQ(s.loopStart, c.loopStart) << c.loopStartWords << "/" << c.loopLengthWords;
        // The end is recorded even where the loop flag is off.
        EXPECT_EQ(s.loopEnd, c.loopEnd) << c.loopStartWords << "/" << c.loopLengthWords;
        EXPECT_EQ(s.flags, c.loop ? smp::Loop : 0) << c.loopStartWords << "/" << c.loopLengthWords;
    }

    ModFixture f;
    f.instruments[0] = {"a", 10, 7, 64, 0, 1, {}, false};
    f.instruments[1] = {"b", 10, -8, 0x50, 0, 1, {}, false};
    f.instruments[2] = {"\tlead\x01  ", 10, -1, 12, 0, 1, {}, false};
    f.instruments[3] = {"empty", 0, 0, 64, 0, 1, {}, false};
    ModLoad load(f);
    ASSERT_EQ(load.result, 0);
    const Module& m = load.h.module;
    ASSERT_EQ(m.instruments.size(), 31u);
    ASSERT_EQ(m.samples.size(), 31u);
    struct Expect {
        const char* name;
        int finetune, volume, count;
    };
    // Finetune is scaled by 16, so 7 becomes 112 and -8 becomes -128. Volume 0x50 is 80 and is
    // capped at 64. In the name, control characters turn into spaces and blanks at the end go, but
    // the leading one stays. An empty record counts no sub-instruments, yet still carries one with
    // its values filled in.
    const Expect expect[] = {{"a", 112, 64, 1}, {"b", -128, 64, 1}, {" lead", -16, 12, 1}, {"empty", 0, 64, 0}};
    for (int i = 0; i < 4; ++i) {
        const Instrument& in = m.instruments[static_cast<std::size_t>(i)];
        EXPECT_EQ(in.name, expect[i].name);
        EXPECT_EQ(in.subInstrumentCount, expect[i].count);
        ASSERT_EQ(in.subInstruments.size(), 1u);
        EXPECT_EQ(in.subInstruments[0].finetune, expect[i].finetune) << i;
        EXPECT_EQ(in.subInstruments[0].volume, expect[i].volume) << i;
        EXPECT_EQ(in.subInstruments[0].pan, 128);
        EXPECT_EQ(in.subInstruments[0].sampleIndex, i);
    }
}

TEST(ModReport, LinesByVerbosity) {
    ModFixture f;
    f.title = "my\x01song";
    f.orders = {0, 1};
    f.songLength = 2;
    // Length 5 words prints as 000a. The loop runs from 2 to 2 + 3 x 2 = 8, too short an end to
    // loop, so the L column stays blank.
    f.instruments[0] = {"lead", 5, -2, 0x40, 1, 3, {}, false};
    f.instruments[1] = {"", 1, 0, 0, 0, 1, {}, false};      // no name, 2 bytes: left out at -vv
    // No sample data, but the name is enough to keep it in the table at verbosity 2.
    f.instruments[2] = {"x", 0, 3, 0x10, 0, 1, {}, false};

    const std::string head =
        "Module title   : my song\nModule type    : M.K. (4 channel MOD)\nTracker name   : Protracker\n"
        "Module length  : 2 patterns\n";
    const std::string table =
        "     Instrument name        Len  LBeg LEnd L Vol Fin\n"
        "[ 0] lead                   000a 0002 0008   V40 -2\n"
        "[ 2] x                      0000 0000 0002   V10 +3\n";
    // The sample line counts all 31 records, but prints dots for just the two that have data.
    const std::string stored = "Stored patterns: 2 ..\nStored samples : 31 ..\n";
    const std::string channels = "Channels       : 4 [ 0 f f 0 ]\n";

    ModLoad v1(f, 1);
    ASSERT_EQ(v1.result, 0);
    // Only the start of the report is compared, so lines after it are free to change. Verbosity 2
    // puts the instrument table between the same head and the stored counts.
    EXPECT_EQ(v1.report.substr(0, (head + stored + channels).size()), head + stored + channels);
    EXPECT_EQ(v1.h.options.moduleName, "my song");

    ModLoad v2(f, 2);
    EXPECT_EQ(v2.report.substr(0, (head + table + stored).size()), head + table + stored);

    ModLoad v4(f, 4);
    EXPECT_NE(v4.report.find("[ 1]                        0002 0000 0002   V00 +0\n"), std::string::npos);

    ModLoad quiet(f, 0);
    EXPECT_EQ(quiet.report, "");
}

TEST(ModSamples, SeparateFilesNextToTheModule) {
    ModFixture f;
    f.writeSamples = false;
    f.instruments[0] = {"kick.raw", 4, 0, 64, 0, 1, {}, false};
    f.instruments[1] = {"missing.raw", 4, 0, 64, 0, 1, {}, false};
    f.instruments[2] = {"../outside.raw", 4, 0, 64, 0, 1, {}, false};
    f.instruments[3] = {"snare.raw", 4, 0, 64, 0, 1, {}, false};
    f.instruments[4] = {"..", 4, 0, 64, 0, 1, {}, false};

    // The harness is used directly because the sample files have to exist before the load, and the
    // module has to sit in a folder of its own choosing.
    LoadSequenceHarness h(loadMod);
    h.options.verbosity = 1;
    // With the module one level down, "../outside.raw" names a file that really exists. Its
    // missing dot then shows that names leading out of the module's folder are not followed, and
    // not merely that nothing was found.
    std::filesystem::create_directory(h.dir.path() / "songs");
    h.dir.write("songs/kick.raw", std::vector<std::uint8_t>(8, 1));
    // Three bytes where the record promises eight: a short file still counts as read.
    h.dir.write("songs/snare.raw", std::vector<std::uint8_t>(3, 2));
    h.dir.write("outside.raw", std::vector<std::uint8_t>(8, 3));
    testing::internal::CaptureStderr();
    const int result = h.load(f.build(), "songs/tune.mod");
    const std::string out = testing::internal::GetCapturedStderr();
    ASSERT_GE(result, 0);
    EXPECT_EQ(h.options.moduleType, "M.K. (4 channel song)");
    // One dot per sample read: the kick and the snare only.
    EXPECT_NE(out.find("Stored samples : 31 ..\n"), std::string::npos) << out;
}

// What reached the patch store: the data as uploaded, so a sample without a
// loop carries one guard sample (the last one repeated) after its end.
std::vector<std::uint8_t> stored(const DriverLayer& d, int n) {
    const Patch* p = d.patch(n);
    if (!p) return {};
    // The patch length includes the guard sample, so six bytes in the file come back as seven.
    return {p->data.begin(), p->data.begin() + p->length};
}

TEST(ModSamples, ReachThePatchStoreInOrder) {
    ModFixture f;
    // If its four bytes were skipped without moving on in the file, sample 1 would start with 1,
    // 2, 3, 4.
    f.sample(0, {1, 2, 3, 4});                  // 4 bytes: read past, never stored
    f.sample(1, {5, 6, 7, 8, 9, 10});
    f.sample(2, {});                            // empty: no data in the file
    f.sample(3, {0x80, 0x7F, 0, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    f.instruments[3].loopStartWords = 1;
    f.instruments[3].loopLengthWords = 5;
    LoadSequenceHarness h(loadMod);
    // Must come before the load, since the samples are uploaded while the module loads.
    ASSERT_EQ(h.openPatchStore(), 0);
    ASSERT_GE(h.load(f.build()), 0);
    // Patches keep their sample's number, so samples that are not stored leave gaps: 0 and 2 are
    // absent, 1 and 3 present.
    EXPECT_EQ(h.drivers.patch(0), nullptr);
    EXPECT_EQ(stored(h.drivers, 1), (std::vector<std::uint8_t>{5, 6, 7, 8, 9, 10, 10}));
    EXPECT_EQ(h.drivers.patch(2), nullptr);
    const Patch* looped = h.drivers.patch(3);
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(looped->mode, smp::Loop);
    EXPECT_EQ(looped->baseRate, 8287);
    EXPECT_EQ(looped->loopStart, 3);   // 2..12, moved on by the upload's guard sample
    EXPECT_EQ(looped->loopEnd, 13);
    EXPECT_EQ(h.drivers.patchCount(), 2);
}

TEST(ModSamples, SeparateFilesReachThePatchStore) {
    ModFixture f;
    f.writeSamples = false;
    f.instruments[0] = {"kick.raw", 4, 0, 64, 0, 1, {}, false};
    f.instruments[1] = {"../outside.raw", 4, 0, 64, 0, 1, {}, false};
    f.instruments[2] = {"short.raw", 4, 0, 64, 0, 1, {}, false};
    LoadSequenceHarness h(loadMod);
    ASSERT_EQ(h.openPatchStore(), 0);
    std::filesystem::create_directory(h.dir.path() / "songs");
    // Ten bytes for a record of 4 words: reading stops at 8, and the guard repeats the 8, not the
    // 10.
    h.dir.write("songs/kick.raw", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Two bytes short of the record: the patch takes the six that exist plus the guard.
    h.dir.write("songs/short.raw", {7, 7, 7, 7, 7, 7});
    h.dir.write("outside.raw", std::vector<std::uint8_t>(8, 3));
    ASSERT_GE(h.load(f.build(), "songs/tune.mod"), 0);
    EXPECT_EQ(stored(h.drivers, 0), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 8}));
    EXPECT_EQ(h.drivers.patch(1), nullptr);
    EXPECT_EQ(stored(h.drivers, 2), (std::vector<std::uint8_t>{7, 7, 7, 7, 7, 7, 7}));
}

TEST(ModDamaged, CutAtEveryBoundary) {
    ModFixture f = allInstrumentsUsed();
    f.orders = {0, 1, 2};
    f.songLength = 3;
    f.sample(0, std::vector<std::uint8_t>(300, 9), "long");
    // Fills the very last cell of the last pattern, so the song data reaches up to the end of the
    // patterns.
    f.set(2, 63, 3, {428, 1, 0x0F, 0x06});
    const auto full = f.build();
    const std::size_t patternsEnd = f.sampleOffset();
    // The cuts fall on and beside the edges of the layout: title to 20, first record to 50, all
    // records to 950, song length and restart byte to 952, orders to 1080, signature to 1084, then
    // 1024 bytes for each pattern. The later ones fall around the start of the samples, inside the
    // 300-byte first sample and at the end of the file.
    const std::size_t cuts[] = {0, 1, 19, 20, 50, 949, 950, 951, 952, 1079, 1080, 1082, 1083, 1084, 1085,
                                1084 + 1024, 1084 + 1024 + 2, patternsEnd - 1, patternsEnd, patternsEnd + 1,
                                patternsEnd + 150, full.size() - 1, full.size()};
    for (std::size_t cut : cuts) {
        const std::vector<std::uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        LoadSequenceHarness h(loadMod);
        const int r = h.load(bytes);
        // Without all 1084 header bytes the signature is incomplete or absent, so refusal is the
        // one accepted answer. Past that point a cut file may load, be refused or be reported as
        // damaged, but a load must leave a consistent module.
        if (cut < 1084)
            EXPECT_EQ(r, ld::NotThisFormat) << cut;
        else
            EXPECT_TRUE(r >= 0 || r == ld::NotThisFormat || r == ld::Damaged) << cut << " gave " << r;
        if (r >= 0) {
            EXPECT_EQ(h.module.tracks.size(), static_cast<std::size_t>(h.module.header.trackCount));
            EXPECT_LE(h.module.header.channelCount, 32);
        }
    }
}

TEST(ModDamaged, AbsurdValuesStayInBounds) {
    ModFixture f;
    // 0x7F is the highest order that is not a mark, so the header claims 128 patterns while only
    // one is written. All 128 x 32 = 4096 tracks must exist all the same.
    f.orders = std::vector<std::uint8_t>(128, 0x7F);
    f.songLength = 255;
    f.restartByte = 0x7E;
    for (auto& inst : f.instruments) inst = {"\xff\xfe\x01", 0xFFFF, 15, 255, 0xFFFF, 0xFFFF, {}, false};
    f.patternsWritten = 1;
    f.writeSamples = false;
    f.signature = "32CH";
    // One note, so that the file holds some song and is not refused as cut.
    f.set(0, 0, 0, {428, 1, 0, 0});
    LoadSequenceHarness h(loadMod);
    ASSERT_GE(h.load(f.build()), 0);
    EXPECT_EQ(h.module.header.patternCount, 128);
    EXPECT_EQ(h.module.header.trackCount, 128 * 32);
    // 0xFFFF words are 131070 bytes, so the length must not be held in 16 bits.
    EXPECT_EQ(h.module.samples[0].length, 0x1FFFE);
    EXPECT_EQ(h.module.instruments[0].subInstruments[0].volume, 64);

    // Random bytes behind a valid signature never crash the loader.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        // Sizes run from 1084 to 7083 bytes, so the header is complete and there is room for the
        // signature at 1080.
        std::vector<std::uint8_t> bytes(1084 + rng() % 6000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        const char* sigs[] = {"M.K.", "8CHN", "12CH", "CD81"};
        std::copy_n(sigs[round % 4], 4, bytes.begin() + 1080);
        LoadSequenceHarness g(loadMod);
        const int r = g.load(bytes);
        // Stricter than the cut files above: a result of Damaged fails here.
        EXPECT_TRUE(r >= 0 || r == ld::NotThisFormat) << round;
    }
}

}  // namespace
}  // namespace trv
