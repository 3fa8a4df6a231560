// Funktracker modules built as files and loaded: the Module field by field,
// notes with their instrument's volume, the break row of each pattern, the
// tempo byte and channel digits, the load report, and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/fnk_fixture.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FnkCell;
using test::FnkInstrument;
using test::FnkSpec;

using test::eventOf;

// The song shared by the field, report, rejection and cut-file tests. Its highest order is 1, so
// it has two patterns, and with four channels that makes eight tracks. Changing a cell or
// instrument here changes the expected values in those tests.
FnkSpec funkSong() {
    FnkSpec spec;
    spec.channelDigits = "04";
    spec.orders = {1, 0, 1};
    spec.breakRows[0] = 63;
    // Row 15 of pattern 1 also holds a note in channel 1, so the break has to share an event with
    // it. Pattern 0 breaks on its last row, 63, where no note stands.
    spec.breakRows[1] = 15;
    spec.instruments.resize(3);
    spec.instruments[0] = {.name = "kick", .data = Bytes(30, 0x30), .loopStart = -1, .volume = 200, .pan = 0x40};
    spec.instruments[1] = {.name = "", .data = Bytes(2, 0x7F), .volume = 10};   // too short to be stored
    spec.instruments[2] = {.name = "pad", .data = Bytes(50, 0x50), .loopStart = 10, .volume = 0x80, .pan = 0xC0};
    // Note fields load 25 higher: 0, 60, 24 and 12 become 25, 85, 49 and 37. Field 0 is thus a
    // real note, while 61 in the last cell stands for none. Instruments count from 0 here and from
    // 1 in the loaded events.
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 0, .instrument = 0, .effect = 0xA, .param = 0x12},
                  {.pattern = 0, .row = 1, .channel = 3, .note = 60, .instrument = 2},
                  {.pattern = 1, .row = 15, .channel = 0, .note = 24, .instrument = 2, .effect = 3, .param = 0x40},
                  {.pattern = 1, .row = 15, .channel = 1, .note = 12, .instrument = 0},
                  {.pattern = 1, .row = 20, .channel = 2, .note = 61, .instrument = 2, .effect = 5, .param = 9}};
    return spec;
}

TEST(FnkLoader, LoadsTheModuleFieldByField) {
    // The patches must be kept, because the end of the test looks at the sample bytes handed to
    // the driver.
    const auto run = test::runLoader(loadFnk, test::buildFnk(funkSong()), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.trackCount, 8);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.instrumentCount, 64);
    EXPECT_EQ(m.header.sampleCount, 64);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.flags, 0);
    // One entry past the three-entry song is compared as well, to show that the rest of the order
    // list is zero.
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{1, 0, 1, 0}));
    // The vector holds one pattern more than header.patternCount, so its size can't stand in for
    // the count.
    EXPECT_EQ(m.patterns.size(), 3u);
    // Tracks are numbered pattern by pattern: pattern 1 of a four-channel song starts at 1 * 4 =
    // 4.
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(m.tracks[7].rows, 64);

    // Note, instrument and the instrument's volume byte; the effect is dropped.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{25, 1, 200, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 3, 1), (Event{85, 3, 0x80, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 0, 15), (Event{49, 3, 0x80, 0, 0, 0, 0}));
    // The break row goes into channel 1 as a second effect, beside the note there.
    EXPECT_EQ(eventOf(m, 1, 1, 15), (Event{37, 1, 200, 0, 0, fx::PatternBreak, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 63), (Event{0, 0, 0, 0, 0, fx::PatternBreak, 0}));
    EXPECT_EQ(eventOf(m, 1, 2, 20), Event{});   // note field 61: empty
    // Counting over all tracks catches stray events that the single checks above would miss: one
    // break for each of the two patterns, and four notes from five cells because the last cell has
    // none.
    int marked = 0, notes = 0;
    for (const Track& t : m.tracks)
        for (const Event& e : t.events) {
            marked += e.effect2 != 0;
            notes += e.note != 0;
        }
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(notes, 4);

    EXPECT_EQ(m.instruments[0].name, "kick");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[0].fadeout, 0);
    SubInstrument kick;
    kick.volume = 200;
    kick.pan = 0x40;
    EXPECT_EQ(m.instruments[0].subInstruments, std::vector<SubInstrument>{kick});
    // The fields are name, length, loop start, loop end and flags. Without a loop the end equals
    // the length. The name stays with the instrument, so the sample's is empty.
    EXPECT_EQ(m.samples[0], (Sample{"", 30, 0, 30, 0}));
    EXPECT_EQ(m.samples[1], (Sample{"", 2, 0, 2, 0}));
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 1);
    // The file gives just a loop start, so the loop runs from byte 10 to the sample's end at 50.
    EXPECT_EQ(m.samples[2], (Sample{"", 50, 10, 50, smp::Loop}));
    EXPECT_EQ(m.instruments[2].subInstruments[0].sampleIndex, 2);
    EXPECT_EQ(m.instruments[2].subInstruments[0].pan, 0xC0);
    EXPECT_EQ(m.instruments[3].subInstrumentCount, 0);

    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.channels[static_cast<std::size_t>(c)].pan, c % 2 == 0 ? 0 : 255) << c;
    // Volumes here use the whole byte, such as 200 for the kick, so the scale has to reach beyond
    // 64.
    EXPECT_EQ(run->options.maxVolume, 256);
    EXPECT_EQ(run->options.moduleType, "Funktracker");
    EXPECT_EQ(run->options.moduleName, "");

    // The 2-byte sample has no data in the file: the third one follows the first.
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(1), nullptr);
    ASSERT_NE(run->drivers.patch(2), nullptr);
    // Both ends are needed to prove the offset. Data read too early would begin with the kick's
    // 0x30, and data read two bytes late would still begin with 0x50 but run out before byte 49.
    EXPECT_EQ(run->drivers.patch(2)->data[0], 0x50);
    EXPECT_EQ(run->drivers.patch(2)->data[49], 0x50);
}

// Inputs are the two channel characters and the tempo byte as stored; channels and tempo are what
// the loaded header must say.
struct HeaderCase {
    std::string name;
    std::string digits;
    int tempoByte;
    int channels;
    int tempo;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class FnkHeaderFields : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(FnkHeaderFields, ChannelDigitsAndTempoByte) {
    const HeaderCase& c = GetParam();
    FnkSpec spec;
    spec.channelDigits = c.digits;
    spec.tempoByte = c.tempoByte;
    // The cell sits in the last channel with the highest instrument, 63, which loads as 64. It is
    // placed by the fixture's own channel count and looked up by c.channels, so the two must
    // agree, also for digits that aren't numbers.
    spec.cells = {{.row = 3, .channel = spec.channels() - 1, .note = 1, .instrument = 63}};
    const auto run = test::runLoader(loadFnk, test::buildFnk(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.channelCount, c.channels);
    EXPECT_EQ(run->module.header.initialTempo, c.tempo);
    EXPECT_EQ(eventOf(run->module, 0, c.channels - 1, 3), (Event{26, 64, 255, 0, 0, 0, 0}));
    for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_EQ(run->module.channels[static_cast<std::size_t>(ch)].pan, ch % 2 == 0 ? 0 : 255) << ch;
}

// The low seven bits of the tempo byte, halved, are added to 125, or subtracted when the top bit
// is set: 0x10 gives 125 + 8 = 133, 0x7F gives 125 + 63 = 188, 0x84 gives 125 - 2 = 123 and 0xFE
// gives 125 - 63 = 62. Characters that aren't digits fall back to eight channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, FnkHeaderFields,
    ::testing::Values(HeaderCase{"TwelveChannels", "12", 0x00, 12, 125}, HeaderCase{"NotDigits", "1x", 0x00, 8, 125},
                      HeaderCase{"SixtyFour", "64", 0x00, 64, 125}, HeaderCase{"FasterTempo", "04", 0x10, 4, 133},
                      HeaderCase{"SlowerTempo", "04", 0x84, 4, 123}, HeaderCase{"Fastest", "02", 0x7F, 2, 188},
                      HeaderCase{"Slowest", "02", 0xFE, 2, 62}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(FnkLoader, OrderListAndBreakRows) {
    FnkSpec spec;
    // No 0xFF: all 256 entries are the song.
    spec.orders.assign(256, 0);
    // The highest order decides how many patterns are loaded, wherever it stands: one 2 among the
    // zeros makes three patterns, including pattern 1, which the song doesn't play.
    spec.orders[200] = 2;
    // This clears the table to zeros, and 0 is a real break row, so pattern 0 must break on its
    // first row just as pattern 2 does.
    spec.breakRows = {};
    spec.breakRows[1] = 64;   // beyond the pattern: no break
    spec.breakRows[2] = 0;
    auto run = test::runLoader(loadFnk, test::buildFnk(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.songLength, 256);
    EXPECT_EQ(run->module.header.patternCount, 3);
    EXPECT_EQ(eventOf(run->module, 0, 1, 0).effect2, fx::PatternBreak);
    EXPECT_EQ(eventOf(run->module, 2, 1, 0).effect2, fx::PatternBreak);
    for (int row = 0; row < 64; ++row) EXPECT_EQ(eventOf(run->module, 1, 1, row).effect2, 0) << row;

    // A single channel takes the break itself.
    spec = FnkSpec{};
    // The break normally goes into channel 1, which doesn't exist here.
    spec.channelDigits = "01";
    spec.breakRows[0] = 7;
    run = test::runLoader(loadFnk, test::buildFnk(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 0, 0, 7).effect2, fx::PatternBreak);
    EXPECT_EQ(run->module.tracks.size(), 1u);

    // An empty song still has its one pattern.
    spec = FnkSpec{};
    spec.orders = {};
    run = test::runLoader(loadFnk, test::buildFnk(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.songLength, 0);
    EXPECT_EQ(run->module.header.patternCount, 1);
}

TEST(FnkLoader, ReportsInstrumentsPatternsAndSamples) {
    // The last argument is the verbosity; the instrument lines are expected at level 2.
    const auto run = test::runLoader(loadFnk, test::buildFnk(funkSong()), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Lengths and loop points are in hexadecimal: the kick's 30 bytes print as 001e, and the pad
    // loops from 000a to 0032, that is 10 to 50. Instrument 1 has no line because its 2 bytes
    // aren't stored, though the sample count still covers all 64 slots.
    EXPECT_EQ(err,
              "Module type    : Funktracker\n"
              "Module length  : 3 patterns\n"
              "[ 0] kick                 001e 0000 001e   Vc8 P40\n"
              "[ 2] pad                  0032 000a 0032 L V80 Pc0\n"
              "Stored patterns: 2 ..\n"
              "Stored samples : 64 ..\n");
}

TEST(FnkLoader, RejectsOtherFilesAndImpossibleHeaders) {
    const Bytes good = test::buildFnk(funkSong());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int result;
    };
    // The channel cases sit just outside the accepted range of 1 to 64, and pattern 128 is the
    // first one past a break table that covers patterns 0 to 127.
    const Case cases[] = {
        {"other signature", [](Bytes& b) { b[0] = 'f'; }, ld::NotThisFormat},
        {"other format", [](Bytes& b) { b[13] = '3'; }, ld::NotThisFormat},
        {"no channels", [](Bytes& b) { b[test::kFnkDigitsOffset] = b[test::kFnkDigitsOffset + 1] = '0'; }, ld::Damaged},
        {"65 channels", [](Bytes& b) { b[test::kFnkDigitsOffset] = '6', b[test::kFnkDigitsOffset + 1] = '5'; }, ld::Damaged},
        {"pattern past the break table", [](Bytes& b) { b[test::kFnkOrderOffset + 1] = 128; }, ld::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Damage goes into a fresh copy, so one case can't carry over into the next.
        Bytes b = good;
        c.damage(b);
        EXPECT_EQ(test::runLoader(loadFnk, b)->result, c.result);
    }
    // A header cut short is recognised but damaged; nothing shorter than the marks is.
    EXPECT_EQ(test::runLoader(loadFnk, Bytes(good.begin(), good.begin() + 2000))->result, ld::Damaged);
    // Thirteen bytes end just before byte 13, the mark that the "other format" case above changes.
    EXPECT_EQ(test::runLoader(loadFnk, Bytes(good.begin(), good.begin() + 13))->result, ld::NotThisFormat);
}

// Cut inside the patterns or samples, the file loads what it holds: missing
// events stay empty instead of reading as notes.
TEST(FnkLoader, CutFilesLeaveMissingEventsEmpty) {
    const Bytes whole = test::buildFnk(funkSong());
    // Sizes start at the full header, since a shorter one is refused as damaged. The odd step
    // moves the cut to changing places within the data.
    for (std::size_t size = test::kFnkHeaderBytes; size <= whole.size(); size += 61) {
        SCOPED_TRACE(size);
        const auto run = test::runLoader(loadFnk, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        ASSERT_EQ(run->result, ld::Loaded);
        int notes = 0;
        for (const Track& t : run->module.tracks)
            for (const Event& e : t.events) notes += e.note != 0;
        // A cut can lose notes but must not add any. Since note field 0 is a real note, missing
        // bytes taken as zeros would fill the tracks with notes and pass the limit of four.
        EXPECT_LE(notes, 4);
    }
}

}  // namespace
}  // namespace trv
