// Scream Tracker 2 modules (STM) built as files and loaded: the Module
// field by field, the command table, the stand-alone note bytes and the
// load report.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"

namespace trv {
namespace {

using test::eventOf;
using test::kScream2Flags;
using test::StmCell;
using test::StmSample;
using test::StmSpec;


TEST(StmLoader, LoadsTheModuleFieldByField) {
    StmSpec spec;
    spec.title = "my\tsong";
    spec.tempo = 0x50;
    spec.patterns = 2;
    spec.orders = {1, 0, 1, 2, 0};   // 2 is past the patterns: the song ends there
    spec.samples = {test::stmSample("lead", 100, 10, 90, 48, 8448), test::stmSample("bass", 20, 0, 0xFFFF, 64, 16896)};
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 0x20, .instrument = 1, .volume = 40, .command = 4, .param = 0x0F},
                  {.pattern = 1, .row = 63, .channel = 3, .note = 0x4B, .instrument = 2, .volume = 0, .command = 1, .param = 0x30}};
    const auto run = test::runLoader(loadStm, test::buildStm(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.trackCount, 8);
    EXPECT_EQ(m.header.initialSpeed, 5);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.initialTempoCode, 0x50);   // the byte times the ticks
    EXPECT_EQ(m.tempoCodes.size(), 256u);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(m.header.instrumentCount, 31);
    EXPECT_EQ(m.patterns[1].rows, 64);

    EXPECT_EQ(m.instruments[0].name, "lead");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[0].subInstruments[0].volume, 48);
    EXPECT_EQ(m.instruments[0].subInstruments[0].pan, 128);
    EXPECT_EQ(m.instruments[0].subInstruments[0].transpose, 0);   // 8448 Hz is Scream Tracker 2's middle C
    EXPECT_EQ(m.instruments[0].subInstruments[0].finetune, 0);
    EXPECT_EQ(m.samples[0], (Sample{"lead", 100, 10, 90, smp::Loop}));
    EXPECT_EQ(m.instruments[1].subInstruments[0].transpose, 12);
    EXPECT_EQ(m.instruments[1].subInstruments[0].sampleIndex, 1);
    EXPECT_EQ(m.samples[1], (Sample{"bass", 20, 0, 0, 0}));
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);

    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 41, fx::VolumeSlide, 0x0F, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 3, 63), (Event{84, 2, 1, fx::SpeedTempo, 3, fx::TempoCode, 0x30}));
    EXPECT_EQ(eventOf(m, 0, 1, 0), Event{});

    EXPECT_EQ(run->options.moduleName, "my\tsong");   // the load sequence cleans the title
    EXPECT_EQ(run->options.moduleType, "!Scream! (STM)");
    EXPECT_EQ(run->options.c4Rate, 8363);
    EXPECT_EQ(run->options.flags & kScream2Flags, kScream2Flags);
}

TEST(StmLoader, EventBytesTranslate) {
    struct Case {
        const char* what;
        int note, instrument, volume, command, param;
        Event expected;
    };
    const Case cases[] = {
        {"note 0x40 is 73", 0x40, 1, 65, 0, 0, {73, 1, 0, 0, 0, 0, 0}},
        {"note 0x01 is 26", 0x01, 0, 65, 0, 0, {26, 0, 0, 0, 0, 0, 0}},
        {"note 0x00 is none", 0x00, 0, 65, 0, 0, {}},
        {"note past the range is none", 0x9B, 0, 65, 0, 0, {}},
        {"volume 64", 0xFF, 0, 64, 0, 0, {0, 0, 65, 0, 0, 0, 0}},
        {"volume 65 is none", 0xFF, 0, 65, 0, 0, {}},
        {"volume 127 is none", 0xFF, 0, 127, 0, 0, {}},
        // The whole byte times the ticks: it goes along as the tempo code.
        {"A60 is speed 6", 0xFF, 0, 65, 1, 0x60, {0, 0, 0, fx::SpeedTempo, 6, fx::TempoCode, 0x60}},
        {"A6F is speed 6, longer ticks", 0xFF, 0, 65, 1, 0x6F, {0, 0, 0, fx::SpeedTempo, 6, fx::TempoCode, 0x6F}},
        {"A0F sets nothing", 0xFF, 0, 65, 1, 0x0F, {0, 0, 0, fx::SpeedTempo, 0, 0, 0}},
        {"B jump", 0xFF, 0, 65, 2, 3, {0, 0, 0, fx::PositionJump, 3, 0, 0}},
        {"C break", 0xFF, 0, 65, 3, 0x10, {0, 0, 0, fx::PatternBreak, 0x10, 0, 0}},
        {"E porta down", 0xFF, 0, 65, 5, 4, {0, 0, 0, fx::PortaDown, 4, 0, 0}},
        {"F porta up", 0xFF, 0, 65, 6, 4, {0, 0, 0, fx::PortaUp, 4, 0, 0}},
        {"G tone porta", 0xFF, 0, 65, 7, 8, {0, 0, 0, fx::TonePorta, 8, 0, 0}},
        {"H vibrato", 0xFF, 0, 65, 8, 0x44, {0, 0, 0, fx::Vibrato, 0x44, 0, 0}},
        {"I tremor", 0xFF, 0, 65, 9, 0x22, {0, 0, 0, fx::Tremor, 0x22, 0, 0}},
        {"J arpeggio", 0xFF, 0, 65, 10, 0x37, {0, 0, 0, fx::Arpeggio, 0x37, 0, 0}},
        {"K is kept, unplayed", 0xFF, 0, 65, 11, 5, {0, 0, 0, 0x90, 5, 0, 0}},
        {"L is none", 0xFF, 0, 65, 12, 5, {}},
        {"M is set speed", 0xFF, 0, 65, 13, 0x40, {0, 0, 0, fx::SpeedTempo, 4, fx::TempoCode, 0x40}},
        {"N is jump", 0xFF, 0, 65, 14, 1, {0, 0, 0, fx::PositionJump, 1, 0, 0}},
        {"O is break", 0xFF, 0, 65, 15, 0, {0, 0, 0, fx::PatternBreak, 0, 0, 0}},
        {"no command, parameter dropped", 0xFF, 0, 65, 0, 0x33, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StmSpec spec;
        spec.cells = {{.row = 5, .channel = 2, .note = c.note, .instrument = c.instrument, .volume = c.volume,
                       .command = c.command, .param = c.param}};
        const auto run = test::runLoader(loadStm, test::buildStm(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 2, 5), c.expected);
    }
}

// Scream Tracker 2 times a tick by the whole tempo byte: 23863 / (50 -
// (factor[speed] x fine) / 16) frames of its 23863 Hz mixing rate, 477
// (19.99 ms) when the low nibble is 0, so 881 frames at 44100 Hz, not the
// 882 of 125 BPM; lengths no whole BPM gives play as they are (0x6F: 979
// frames, 112.56 BPM; 0x1F: 11023, 10 BPM). A song of one pattern lasts
// 64 rows of its speed.
TEST(StmRender, TempoByteTimesTheTicks) {
    const struct {
        int tempo, speed, tickFrames;
    } cases[] = {{0x60, 6, 881}, {0x40, 4, 881}, {0x6F, 6, 979}, {0x4A, 4, 1001}, {0x21, 2, 900}, {0x1F, 1, 11023}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        StmSpec spec;
        spec.tempo = c.tempo;
        spec.samples = {test::stmSample("held", 2000, 0, 2000, 64, 8448)};
        spec.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}};
        const test::Rendering r = test::renderModule(test::buildStm(spec), "timed.stm", 44100);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t frames = static_cast<std::size_t>(64 * c.speed * c.tickFrames);
        EXPECT_GE(r.pcm.size(), frames);
        EXPECT_LE(r.pcm.size(), frames + static_cast<std::size_t>(c.tickFrames));   // and the drain's tick
    }
}

// A in the song changes the tick length as the header's byte does.
TEST(StmRender, SpeedCommandTimesTheTicksToo) {
    // spec.tempo is left at the builder's default, so the tick length expected below has to come
    // from the command in row 0.
    StmSpec spec;
    spec.samples = {test::stmSample("held", 2000, 0, 2000, 64, 8448)};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .command = 1, .param = 0x4A}};
    const test::Rendering r = test::renderModule(test::buildStm(spec), "timed.stm", 44100);
    ASSERT_EQ(r.status, 0) << r.err;
    // 64 rows x 4 ticks x 1001 frames is 256256, so the new length must already hold for the first
    // row. The u suffix keeps the comparison with size() unsigned.
    EXPECT_GE(r.pcm.size(), 64u * 4 * 1001);
    EXPECT_LE(r.pcm.size(), 64u * 4 * 1001 + 1001);
}

// Started past the A command, the song keeps the tick length the song
// brings into that order.
TEST(StmRender, StartOrderKeepsTheTickLength) {
    StmSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.samples = {test::stmSample("held", 2000, 0, 2000, 64, 8448)};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .command = 1, .param = 0x6F},
                  {.pattern = 1, .row = 0, .channel = 0, .note = 0x40, .instrument = 1}};
    const test::Rendering r = test::renderModule(test::buildStm(spec), "timed.stm", 44100, {"-s", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(r.pcm.size(), 64u * 6 * 979);
    EXPECT_LE(r.pcm.size(), 64u * 6 * 979 + 979);
}

TEST(StmLoader, NoteBytesFBToFDStandAlone) {
    StmSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    // Pattern 0: 0xFC, a full event, 0xFB and 0xFD fill row 0; 252 more
    // events of 4 bytes: 1015 bytes in all.
    test::Bytes raw{0xFC, 0x30, 0x08, 0x01, 0x22, 0xFB, 0xFD};
    for (int e = 0; e < 252; ++e) raw.insert(raw.end(), {0xFF, 0x01, 0x80, 0x00});
    spec.rawPatterns[0] = raw;
    spec.cells = {{.pattern = 1, .row = 0, .channel = 0, .note = 0x31, .instrument = 2, .volume = 65}};
    const auto run = test::runLoader(loadStm, test::buildStm(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(eventOf(m, 0, 0, 0), Event{});
    EXPECT_EQ(eventOf(m, 0, 1, 0), (Event{61, 1, 1, fx::SpeedTempo, 2, fx::TempoCode, 0x22}));   // A22
    EXPECT_EQ(eventOf(m, 0, 2, 0), Event{});
    EXPECT_EQ(eventOf(m, 0, 3, 0), Event{});
    // Pattern 1 starts right after: its first event was read in step.
    EXPECT_EQ(eventOf(m, 1, 0, 0).note, 62);
    EXPECT_EQ(eventOf(m, 1, 0, 0).instrument, 2);
}

// Tag, file type and major version must all fit. The first two rows differ in the tag alone and
// both load; each later row breaks one condition.
TEST(StmLoader, RejectsWhatIsNotAModule) {
    struct Case {
        const char* what;
        std::string tag;
        int fileType, major;
        int expected;
    };
    const Case cases[] = {
        {"Scream Tracker", "!Scream!", 2, 2, ld::Loaded},
        {"BMOD2STM", "BMOD2STM", 2, 2, ld::Loaded},
        {"other tag", "!Scream?", 2, 2, ld::NotThisFormat},
        {"song file", "!Scream!", 1, 2, ld::NotThisFormat},
        {"version 0", "!Scream!", 2, 0, ld::NotThisFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StmSpec spec;
        spec.tag = c.tag;
        spec.fileType = c.fileType;
        spec.versionMajor = c.major;
        EXPECT_EQ(test::runLoader(loadStm, test::buildStm(spec))->result, c.expected);
    }
}

// A file that ends early still loads. What is lost shows per sample: the first keeps a patch, the
// second has none.
TEST(StmLoader, TruncatedSampleDataLoadsWhatIsThere) {
    StmSpec spec;
    spec.samples = {test::stmSample("a", 300, 0, 0xFFFF, 64, 8448), test::stmSample("b", 300, 0, 0xFFFF, 64, 8448)};
    test::Bytes file = test::buildStm(spec);
    file.resize(file.size() - 400);   // the second sample is missing, the first cut short
    const auto run = test::runLoader(loadStm, file, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    // ASSERT_NE stops the test if even the partly present sample was dropped; its length is not
    // compared.
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(1), nullptr);
}

// Fixes the full report text for a small module, including spacing and the order of the lines.
TEST(StmLoader, ReportsTheModuleAndItsSamples) {
    StmSpec spec;
    spec.title = "report";
    spec.samples = {test::stmSample("lead", 100, 10, 90, 48, 8448)};
    // Two orders for one pattern make the module length, 2, differ from the stored patterns, 1.
    spec.orders = {0, 0};
    const auto run = test::runLoader(loadStm, test::buildStm(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // The sample line mixes bases: 0064, 000a, 005a and V30 are the hexadecimal 100, 10, 90 and
    // 48, while C2Spd is decimal.
    EXPECT_EQ(err,
              "Module title   : report\n"
              "Module type    : !Scream! (STM)\n"
              "Tracker name   : Scream Tracker 2.21\n"
              "     Sample name    Len  LBeg LEnd L Vol C2Spd\n"
              "[ 0] lead           0064 000a 005a L V30  8448\n"
              "Module length  : 2 patterns\n"
              "Stored patterns: 1 .\n"
              "Stored samples : 31 ...............................\n");
}

}  // namespace
}  // namespace trv

namespace trv {
namespace {

// Both layouts start every sample on a 16-byte boundary and name it in the
// sample's record: a sample after one of 20 bytes starts 12 bytes later
// than that one's end.
TEST(Scream2Samples, DataStartsWhereTheRecordPoints) {
    test::StmSample first = test::stmSample("first", 20, 0, 0xFFFF, 64, 8448);
    test::StmSample second = test::stmSample("second", 16, 0, 0xFFFF, 64, 8448);
    second.data.assign(16, 0x22);
    StmSpec stm;
    stm.samples = {first, second};
    test::StxSpec stx;
    stx.samples = {first, second};
    for (const auto& [what, loader, file] : {std::tuple{"STM", &loadStm, test::buildStm(stm)},
                                            std::tuple{"STX", &loadStx, test::buildStx(stx)}}) {
        SCOPED_TRACE(what);
        const auto run = test::runLoader(loader, file, {.keepPatches = true});
        ASSERT_EQ(run->result, ld::Loaded);
        ASSERT_NE(run->drivers.patch(1), nullptr);
        EXPECT_EQ(run->drivers.patch(1)->data[0], 0x22);
        EXPECT_EQ(run->drivers.patch(1)->data[15], 0x22);
    }
}

}  // namespace
}  // namespace trv
