// Startrekker and Audio Sculpture modules built as files and loaded: the
// Module field by field, the pattern halves and halved orders of the
// eight-channel kinds, the four marks, the load report, and that the MOD
// loader and this one never take each other's files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"
#include "support/startrekker_fixture.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ModCell;
using test::StartrekkerFixture;

using test::eventOf;

StartrekkerFixture wideSong() {
    StartrekkerFixture f;
    f.base.title = "stars";
    f.base.songLength = 3;
    f.base.restartByte = 1;
    f.orders = {1, 0, 2};
    f.base.sample(0, Bytes(40, 0x11), "lead");
    f.base.instruments[0].finetune = -3;
    f.base.instruments[0].volume = 50;
    f.base.instruments[0].loopStartWords = 4;
    f.base.instruments[0].loopLengthWords = 2;   // 2 words: looped
    f.base.sample(1, Bytes(20, 0x22), "bass");
    f.base.instruments[1].loopLengthWords = 1;   // 1 word: not looped
    f.base.instruments[1].finetune = 7;
    f.set(0, 0, 0, ModCell{428, 1, 0xC, 0x20});
    f.set(1, 5, 3, ModCell{856, 2, 0x1, 0x00});    // slide with no speed: nothing
    f.set(1, 5, 4, ModCell{214, 1, 0xE, 0x84});    // E8x stays an extended command
    f.set(2, 63, 7, ModCell{113, 0x1F, 0x5, 0x00});  // tone portamento + slide, no parameter: tone portamento
    return f;
}

TEST(StartrekkerLoader, LoadsAnEightChannelModuleFieldByField) {
    const auto run = test::runLoader(loadStartrekker, wideSong().build(), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 8);
    EXPECT_EQ(m.header.patternCount, 3);
    EXPECT_EQ(m.header.trackCount, 24);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.restartPosition, 1);
    EXPECT_EQ(m.header.instrumentCount, 31);
    EXPECT_EQ(m.header.sampleCount, 31);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.initialGlobalVolume, 64);
    EXPECT_EQ(m.header.flags, hdr::AmigaRange);
    // Stored as 2, 0, 4: the halves counted as patterns of their own.
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(m.patterns.size(), 4u);
    EXPECT_EQ(m.patterns[2].trackIndex, (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(m.patterns[2].rows, 64);
    EXPECT_EQ(m.tracks[23].rows, 64);

    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 0x20, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 3, 5), (Event{37, 2, 0, fx::Arpeggio, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 4, 5), (Event{61, 1, 0, fx::Extended, 0x84, 0, 0}));
    EXPECT_EQ(eventOf(m, 2, 7, 63), (Event{72, 0x1F, 0, fx::TonePorta, 0, 0, 0}));
    // Nothing else was written anywhere.
    int notes = 0;
    for (const Track& t : m.tracks)
        for (const Event& e : t.events) notes += e.note != 0;
    EXPECT_EQ(notes, 4);

    EXPECT_EQ(m.instruments[0].name, "lead");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[0].fadeout, 4095);
    SubInstrument lead;
    lead.volume = 50;
    lead.pan = 128;
    lead.finetune = -48;
    EXPECT_EQ(m.instruments[0].subInstruments, std::vector<SubInstrument>{lead});
    EXPECT_EQ(m.samples[0], (Sample{"", 40, 8, 12, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"", 20, 0, 2, 0}));
    EXPECT_EQ(m.instruments[1].subInstruments[0].finetune, 112);
    EXPECT_EQ(m.instruments[1].subInstruments[0].sampleIndex, 1);
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);
    EXPECT_EQ(m.instruments[30].fadeout, 4095);
    EXPECT_EQ(run->options.moduleName, "stars");
    EXPECT_EQ(run->options.moduleType, "FLT8 (8 channel MOD)");
    EXPECT_EQ(run->options.flags, run->options.defaultFlags & ~flags::ResonantFilter);   // no player flags of its own

    // Both samples follow three patterns of 2048 bytes.
    ASSERT_NE(run->drivers.patch(0), nullptr);
    ASSERT_NE(run->drivers.patch(1), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->length, 40);
    EXPECT_EQ(run->drivers.patch(0)->data[39], 0x11);
    EXPECT_EQ(run->drivers.patch(1)->data[0], 0x22);
    EXPECT_EQ(run->drivers.patch(2), nullptr);
}

struct KindCase {
    std::string mark;
    int channels;
    std::string tracker;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.mark; }

class StartrekkerKinds : public ::testing::TestWithParam<KindCase> {};

// The four marks: channels from the digit, tracker from the letters, and
// only the eight-channel kinds halve their orders.
TEST_P(StartrekkerKinds, MarkSetsChannelsTrackerAndOrderScale) {
    const KindCase& c = GetParam();
    StartrekkerFixture f;
    f.mark = c.mark;
    f.base.songLength = 2;
    f.orders = {1, 0};
    f.set(1, 2, c.channels - 1, ModCell{428, 3, 0xF, 0x04});
    const auto run = test::runLoader(loadStartrekker, f.build(), 1);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, c.channels);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.orders[0], 1);
    EXPECT_EQ(eventOf(m, 1, c.channels - 1, 2), (Event{49, 3, 0, fx::SpeedTempo, 4, 0, 0}));
    EXPECT_EQ(run->options.moduleType, c.mark + " (" + std::to_string(c.channels) + " channel MOD)");
    EXPECT_NE(err.find("Tracker name   : " + c.tracker + "\n"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Marks, StartrekkerKinds,
                         ::testing::Values(KindCase{"FLT4", 4, "Startrekker"}, KindCase{"FLT8", 8, "Startrekker"},
                                           KindCase{"EXO4", 4, "Startrekker/Audio Sculpture"},
                                           KindCase{"EXO8", 8, "Startrekker/Audio Sculpture"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.mark; });

TEST(StartrekkerLoader, EveryStoredOrderCountsTowardsThePatterns) {
    // Song length 1, but the entry at position 5 names pattern 3 (stored 6):
    // four patterns are read, and the samples follow all of them.
    StartrekkerFixture f;
    f.orders = {0, 0, 0, 0, 0, 3};
    f.base.sample(0, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    f.set(3, 0, 6, ModCell{428, 1, 0, 0});
    const Bytes bytes = f.build();
    ASSERT_EQ(bytes.size(), 1084u + 4 * 2048 + 8);
    const auto run = test::runLoader(loadStartrekker, bytes, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.songLength, 1);
    EXPECT_EQ(run->module.header.patternCount, 4);
    EXPECT_EQ(eventOf(run->module, 3, 6, 0).note, 49);
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->data[7], 8);

    // Marked entries (bit 7) do not end the count as in a MOD: 0xFE halves to 127.
    StartrekkerFixture marked;
    marked.storedOrders = std::vector<std::uint8_t>{0, 0xFE};
    marked.patterns = 1;
    const auto wide = test::runLoader(loadStartrekker, marked.build());
    ASSERT_EQ(wide->result, ld::Loaded);
    EXPECT_EQ(wide->module.header.patternCount, 128);
    EXPECT_EQ(wide->module.tracks.size(), 128u * 8);
}

TEST(StartrekkerLoader, SongLengthStaysWithinTheStoredOrders) {
    StartrekkerFixture f;
    f.mark = "FLT4";
    f.base.songLength = 200;
    const auto run = test::runLoader(loadStartrekker, f.build());
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.songLength, 128);
}

TEST(StartrekkerLoader, ReportsInstrumentsPatternsAndSamples) {
    StartrekkerFixture f = wideSong();
    f.mark = "EXO8";
    f.base.sample(4, Bytes(2, 0), "");          // no name, 2 bytes: not listed
    f.base.instruments[5].name = "silent";      // a name alone is listed
    const auto run = test::runLoader(loadStartrekker, f.build(), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module title   : stars\n"
              "Module type    : EXO8 (8 channel MOD)\n"
              "Tracker name   : Startrekker/Audio Sculpture\n"
              "Module length  : 3 patterns\n"
              "     Instrument name        Len  LBeg LEnd L Vol Fin\n"
              "[ 0] lead                   0028 0008 000c L V32 -3\n"
              "[ 1] bass                   0014 0000 0002   V40 +7\n"
              "[ 5] silent                 0000 0000 0002   V40 +0\n"
              "Stored patterns: 3 ...\n"
              "Stored samples : 31 ...\n");
}

TEST(StartrekkerDetection, TakesOnlyItsOwnMarks) {
    for (const char* mark : {"M.K.", "M!K!", "8CHN", "6CHN", "CD81", "16CH", "FLT5", "FLT", "EXO0", "flt4"}) {
        SCOPED_TRACE(mark);
        StartrekkerFixture f;
        f.mark = mark;
        EXPECT_EQ(test::runLoader(loadStartrekker, f.build())->result, ld::NotThisFormat);
    }
    // And the MOD loader, probed first, leaves every Startrekker mark alone.
    for (const char* mark : {"FLT4", "FLT8", "EXO4", "EXO8"}) {
        SCOPED_TRACE(mark);
        StartrekkerFixture f;
        f.mark = mark;
        EXPECT_EQ(test::runLoader(loadMod, f.build())->result, ld::NotThisFormat);
    }
}

// Cut anywhere, the file still loads (or is not one, before its mark), and
// the Module keeps its invariants.
TEST(StartrekkerDamaged, CutFilesLoadWhatTheyHold) {
    const Bytes whole = wideSong().build();
    for (std::size_t size = 0; size < whole.size(); size += 97) {
        SCOPED_TRACE(size);
        const auto run = test::runLoader(loadStartrekker, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        if (size < 1084) {
            EXPECT_EQ(run->result, ld::NotThisFormat);
            continue;
        }
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        EXPECT_EQ(m.tracks.size(), static_cast<std::size_t>(m.header.trackCount));
        for (int p = 0; p < m.header.patternCount; ++p)
            for (const int t : m.patterns[static_cast<std::size_t>(p)].trackIndex) EXPECT_LT(t, m.header.trackCount);
    }
}

}  // namespace
}  // namespace trv
