// Scream Tracker 2 modules (STM) and their STMIK conversions (STX) built as
// files and loaded: the Module field by field, the command table, the
// stand-alone note bytes and the load report.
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

namespace trv {
namespace {

using test::StmCell;
using test::StmSample;
using test::StmSpec;
using test::StxCell;
using test::StxSpec;

// Both loaders must set these five flags. The tests mask options.flags with this value before
// comparing, so a loader may set further flags without failing them, but dropping one of the five
// fails.
constexpr int kStmFlags = flags::PortaSwitchesInstrument | flags::SlidesOnFirstTick |
                          flags::KeepChannelOnMissingInstrument | flags::IgnoreMissingInstrument |
                          flags::LoopStartAfterLoop;

// Builds one sample for either file builder. The data is a constant 0x11, so a test can tell
// sample bytes from pattern or header bytes when it reads a loaded patch back. A loopEnd of 0xFFFF
// is how the tests write a sample that does not loop.
StmSample sample(const std::string& name, int length, int loopStart, int loopEnd, int volume, int rate) {
    StmSample s;
    s.name = name;
    s.data.assign(static_cast<std::size_t>(length), 0x11);
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.volume = volume;
    s.rate = rate;
    return s;
}

using test::eventOf;

// Fills a StmSpec, turns it into file bytes with buildStm, loads them with loadStm and compares
// the resulting Module with values worked out by hand. The inputs sit at the edges: first and last
// cell, looped and unlooped sample, order list with an entry out of range.
TEST(StmLoader, LoadsTheModuleFieldByField) {
    StmSpec spec;
    spec.title = "my\tsong";
    // The high nibble is the speed: 0x50 gives the initialSpeed of 5 below, while initialTempo
    // stays 125.
    spec.tempo = 0x50;
    spec.patterns = 2;
    spec.orders = {1, 0, 1, 2, 0};   // 2 is past the patterns: the song ends there
    // The second rate is twice the first, one octave up, hence the transpose of 12 expected below
    // against 0 for 8448.
    spec.samples = {sample("lead", 100, 10, 90, 48, 8448), sample("bass", 20, 0, 0xFFFF, 64, 16896)};
    // The note byte holds the octave in its high nibble and the semitone in its low one, and loads
    // as octave x 12 + semitone + 25. So 0x20 becomes 24 + 0 + 25 = 49, and 0x4B becomes 48 + 11 +
    // 25 = 84.
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 0x20, .instrument = 1, .volume = 40, .command = 4, .param = 0x0F},
                  {.pattern = 1, .row = 63, .channel = 3, .note = 0x4B, .instrument = 2, .volume = 0, .command = 1, .param = 0x30}};
    // A failed load would leave nothing worth comparing, so the result is asserted before the
    // Module is touched.
    const auto run = test::runLoader(loadStm, test::buildStm(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    // Tracks are counted per pattern and channel: 2 patterns x 4 channels.
    EXPECT_EQ(m.header.trackCount, 8);
    EXPECT_EQ(m.header.initialSpeed, 5);
    EXPECT_EQ(m.header.initialTempo, 125);
    // Five orders go in, but the entry 2 ends the song after three. The slot behind them must read
    // 0, so the rejected 2 does not linger in the order list.
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{1, 0, 1, 0}));
    // STM has a fixed table of 31 instruments, so the count does not follow the two samples given.
    // The unused slots are told apart by a subInstrumentCount of 0, as checked on slot 2.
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
    // Loop end 0xFFFF means no loop: the loader clears the end to 0 and leaves smp::Loop unset
    // instead of keeping a loop end beyond the 20 bytes of data.
    EXPECT_EQ(m.samples[1], (Sample{"bass", 20, 0, 0, 0}));
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);

    // Volume is stored plus one, because 0 in an Event means that no volume was given: 40 becomes
    // 41, and the explicit volume 0 of the next event becomes 1.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 41, fx::VolumeSlide, 0x0F, 0, 0}));
    // Row 63 of channel 3 in pattern 1 is the last event of the last pattern, so a reader that
    // slips by a byte anywhere before it fails here.
    EXPECT_EQ(eventOf(m, 1, 3, 63), (Event{84, 2, 1, fx::SpeedTempo, 3, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 0), Event{});

    EXPECT_EQ(run->options.moduleName, "my\tsong");   // the load sequence cleans the title
    EXPECT_EQ(run->options.moduleType, "!Scream! (STM)");
    EXPECT_EQ(run->options.c4Rate, 8363);
    EXPECT_EQ(run->options.flags & kStmFlags, kStmFlags);
}

// Loads one small module per table row, each with a single event, and compares that event after
// translation. This covers the note, volume and command rules one at a time.
TEST(StmLoader, EventBytesTranslate) {
    // The five numbers are the fields as the file packs them; expected is the Event in the model's
    // own numbering. The text in what names the row when a check fails.
    struct Case {
        const char* what;
        int note, instrument, volume, command, param;
        Event expected;
    };
    // Note 0xFF, volume 65 and command 0 each mean nothing given, so a row fills in just what it
    // tests. Volume 64 is the highest real one and loads as 65, while 65 and 127 load as none.
    // Note 0x9B would be 9 x 12 + 11 + 25 = 144, which is past the range, so it loads as no note.
    const Case cases[] = {
        {"note 0x40 is 73", 0x40, 1, 65, 0, 0, {73, 1, 0, 0, 0, 0, 0}},
        {"note 0x01 is 26", 0x01, 0, 65, 0, 0, {26, 0, 0, 0, 0, 0, 0}},
        {"note 0x00 is none", 0x00, 0, 65, 0, 0, {}},
        {"note past the range is none", 0x9B, 0, 65, 0, 0, {}},
        {"volume 64", 0xFF, 0, 64, 0, 0, {0, 0, 65, 0, 0, 0, 0}},
        {"volume 65 is none", 0xFF, 0, 65, 0, 0, {}},
        {"volume 127 is none", 0xFF, 0, 127, 0, 0, {}},
        {"A60 is speed 6", 0xFF, 0, 65, 1, 0x60, {0, 0, 0, fx::SpeedTempo, 6, 0, 0}},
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
        {"M is set speed", 0xFF, 0, 65, 13, 0x40, {0, 0, 0, fx::SpeedTempo, 4, 0, 0}},
        {"N is jump", 0xFF, 0, 65, 14, 1, {0, 0, 0, fx::PositionJump, 1, 0, 0}},
        {"O is break", 0xFF, 0, 65, 15, 0, {0, 0, 0, fx::PatternBreak, 0, 0, 0}},
        {"no command, parameter dropped", 0xFF, 0, 65, 0, 0x33, {}},
    };
    // Every case gets a fresh spec, so nothing carries over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StmSpec spec;
        // Events are stored row by row, four channels each, so row 5, channel 2 has 5 x 4 + 2 = 22
        // events before it. The placement also checks that empty cells are read at their right
        // length.
        spec.cells = {{.row = 5, .channel = 2, .note = c.note, .instrument = c.instrument, .volume = c.volume,
                       .command = c.command, .param = c.param}};
        const auto run = test::runLoader(loadStm, test::buildStm(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 2, 5), c.expected);
    }
}

// A note byte of 0xFB, 0xFC or 0xFD is a whole event by itself, with no three bytes following.
// Pattern 0 mixes such bytes with full events, and pattern 1 shows whether the reader stayed in
// step.
TEST(StmLoader, NoteBytesFBToFDStandAlone) {
    StmSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    // Pattern 0: 0xFC, a full event, 0xFB and 0xFD fill row 0; 252 more
    // events of 4 bytes: 1015 bytes in all.
    test::Bytes raw{0xFC, 0x30, 0x08, 0x01, 0x22, 0xFB, 0xFD};
    // Each filler event is an empty one: note 0xFF, instrument 0, volume 65 split over the second
    // and third byte, command 0. With the four events of row 0 they make 256, which is 64 rows x 4
    // channels.
    for (int e = 0; e < 252; ++e) raw.insert(raw.end(), {0xFF, 0x01, 0x80, 0x00});
    // A pattern of full events takes 1024 bytes. The three short events save 3 bytes each, which
    // gives 1015. A loader that assumed a fixed size would start pattern 1 nine bytes late.
    spec.rawPatterns[0] = raw;
    spec.cells = {{.pattern = 1, .row = 0, .channel = 0, .note = 0x31, .instrument = 2, .volume = 65}};
    const auto run = test::runLoader(loadStm, test::buildStm(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(eventOf(m, 0, 0, 0), Event{});
    // The one full event of row 0 follows a single-byte one. Its note 0x30 gives 36 + 25 = 61,
    // 0x08 holds instrument 1 above three zero volume bits, and parameter 0x22 sets speed 2.
    EXPECT_EQ(eventOf(m, 0, 1, 0), (Event{61, 1, 1, fx::SpeedTempo, 2, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 0), Event{});
    EXPECT_EQ(eventOf(m, 0, 3, 0), Event{});
    // Pattern 1 starts right after: its first event was read in step.
    EXPECT_EQ(eventOf(m, 1, 0, 0).note, 62);
    // Note and instrument come from different bytes of the event, so both being right confirms the
    // alignment: 0x31 is 36 + 1 + 25 = 62.
    EXPECT_EQ(eventOf(m, 1, 0, 0).instrument, 2);
}

// A file is accepted by its tag, its file type and its major version together. Each rejected row
// spoils one of them and leaves the other two valid, so no other check can hide the one being
// tested.
TEST(StmLoader, RejectsWhatIsNotAModule) {
    struct Case {
        const char* what;
        std::string tag;
        int fileType, major;
        int expected;
    };
    // The rejected tag differs from the accepted one in its last character alone, so the
    // comparison must cover all eight.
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

// Missing sample data is not a reason to refuse a module: the load still reports Loaded, and a
// sample with no data left simply gets no patch.
TEST(StmLoader, TruncatedSampleDataLoadsWhatIsThere) {
    StmSpec spec;
    spec.samples = {sample("a", 300, 0, 0xFFFF, 64, 8448), sample("b", 300, 0, 0xFFFF, 64, 8448)};
    test::Bytes file = test::buildStm(spec);
    // The cut of 400 bytes is longer than one sample of 300 and shorter than two, so it takes all
    // of the second and reaches into the first.
    file.resize(file.size() - 400);   // the second sample is missing, the first cut short
    // keepPatches is requested because the checks look at the patches handed to the drivers, not
    // at the Module.
    const auto run = test::runLoader(loadStm, file, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(1), nullptr);
}

// Compares the whole report as one string, so wording, order, column widths and line ends are all
// fixed by this test.
TEST(StmLoader, ReportsTheModuleAndItsSamples) {
    StmSpec spec;
    spec.title = "report";
    spec.samples = {sample("lead", 100, 10, 90, 48, 8448)};
    // Playing the one pattern twice separates two counts that would otherwise agree: the module
    // length is 2, the stored patterns 1.
    spec.orders = {0, 0};
    const auto run = test::runLoader(loadStm, test::buildStm(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Length, loop points and volume are printed in hexadecimal, the rate in decimal: 100 is 0064,
    // 10 is 000a, 90 is 005a and volume 48 is V30. Stored samples shows one dot for each of the 31
    // slots, used or not.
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

// Fixes the loop start at 0 and the volume at 50, the value the STX test expects back in
// subInstruments[0].volume.
StmSample stxSample(const std::string& name, int length, int loopEnd, int rate) {
    StmSample s = sample(name, length, 0, loopEnd, 50, rate);
    return s;
}

// Runs the same expectations over both file versions: whichever layout the file has, the resulting
// Module must be the same.
TEST(StxLoader, LoadsTheModuleFieldByField) {
    for (const bool v10 : {false, true}) {
        SCOPED_TRACE(v10 ? "version 1.0" : "version 1.1");
        StxSpec spec;
        spec.version10 = v10;
        // The tag varies along with the version. ReportsItsConverterVersion pairs them the other
        // way round, so the two tests together load all four combinations.
        spec.tag = v10 ? "BMOD2STM" : "!Scream!";
        spec.tempo = 0x30;
        spec.patterns = 2;
        spec.orders = {1, 0, 1};
        // Names are cut to 12 characters, in the instrument and in the sample alike. The second
        // sample loops to its very end, 32 of 32 bytes, which must still count as a loop.
        spec.samples = {stxSample("a long sample name that is cut", 64, 0xFFFF, 8448), stxSample("loop", 32, 32, 16896)};
        // Four cells for four rules: an ordinary event, the key-off byte 0xFE, a cell on channel 5
        // that must not raise the channel count above 4, and a command STX lacks.
        spec.cells = {{.pattern = 1, .row = 2, .channel = 1, .note = 0x21, .instrument = 2, .volume = 33, .command = 1, .param = 0x40},
                      {.pattern = 1, .row = 3, .channel = 0, .note = 0xFE},
                      {.pattern = 1, .row = 3, .channel = 5, .note = 0x10, .instrument = 1},
                      {.pattern = 0, .row = 63, .channel = 3, .note = 0x00, .instrument = 1, .command = 13, .param = 1}};
        const auto run = test::runLoader(loadStx, test::buildStx(spec), {.keepPatches = true});
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        EXPECT_EQ(m.header.channelCount, 4);
        EXPECT_EQ(m.header.patternCount, 2);
        EXPECT_EQ(m.header.trackCount, 8);
        EXPECT_EQ(m.header.songLength, 3);
        EXPECT_EQ(m.header.initialSpeed, 3);
        EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0, 1}));
        // Unlike STM with its 31 slots, STX yields as many instruments as the file holds.
        EXPECT_EQ(m.header.instrumentCount, 2);
        EXPECT_EQ(m.instruments[0].name, "a long sampl");
        EXPECT_EQ(m.samples[0], (Sample{"a long sampl", 64, 0, 0, 0}));
        EXPECT_EQ(m.samples[1], (Sample{"loop", 32, 0, 32, smp::Loop}));
        EXPECT_EQ(m.instruments[1].subInstruments[0].transpose, 12);
        EXPECT_EQ(m.instruments[1].subInstruments[0].volume, 50);
        // Note 0x21 is 24 + 1 + 25 = 50, volume 33 is stored as 34, and parameter 0x40 gives speed
        // 4.
        EXPECT_EQ(eventOf(m, 1, 1, 2), (Event{50, 2, 34, fx::SpeedTempo, 4, 0, 0}));
        EXPECT_EQ(eventOf(m, 1, 0, 3), (Event{note::KeyOff, 0, 0, 0, 0, 0, 0}));
        // STM-only M is nothing here; an STX note byte 0 is C-0.
        EXPECT_EQ(eventOf(m, 0, 3, 63), (Event{25, 1, 0, 0, 0, 0, 0}));
        // The type text is the same for both versions and both tags; they show up in the report's
        // tracker line instead.
        EXPECT_EQ(run->options.moduleType, "STMIK 0.2 (STX)");
        EXPECT_EQ(run->options.flags & kStmFlags, kStmFlags);
        // The samples follow the last pattern.
        ASSERT_NE(run->drivers.patch(1), nullptr);
        // 0x11 is the fill byte of the test samples, so finding it at the start of the second one
        // shows that the data was read from the right place.
        EXPECT_EQ(run->drivers.patch(1)->data[0], 0x11);
    }
}

// The tag is added to the tracker line just when it is not the usual !Scream!, and the version
// follows the file layout.
TEST(StxLoader, ReportsItsConverterVersion) {
    // std::tuple deduces const char* for the string literals, so both entries have one type
    // despite their different lengths, as the braced list in a range-for requires.
    for (const auto& [v10, tag, line] :
         {std::tuple{true, "!Scream!", "Tracker name   : STM2STX 1.0\n"},
          std::tuple{false, "BMOD2STM", "Tracker name   : STM2STX 1.1 (BMOD2STM)\n"}}) {
        StxSpec spec;
        spec.version10 = v10;
        spec.tag = tag;
        spec.samples = {stxSample("s", 16, 0xFFFF, 8448)};
        const auto run = test::runLoader(loadStx, test::buildStx(spec), 1);
        const std::string err = run->reportText();
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_NE(err.find("Stored patterns: 1 .\nStored samples : 1 .\n"), std::string::npos) << err;
    }
}

// Each case damages a copy of one well-formed file. Spoiled marks give NotThisFormat, while a file
// with the right marks but impossible tables gives Damaged.
TEST(StxLoader, RejectsOtherFilesAndTablesOutsideTheFile) {
    StxSpec spec;
    spec.samples = {stxSample("s", 16, 0xFFFF, 8448)};
    test::Bytes good = test::buildStx(spec);
    test::Bytes noScrm = good;
    noScrm[60] = 'X';
    EXPECT_EQ(test::runLoader(loadStx, noScrm)->result, ld::NotThisFormat);
    test::Bytes badTag = good;
    badTag[20] = '?';
    EXPECT_EQ(test::runLoader(loadStx, badTag)->result, ld::NotThisFormat);
    test::Bytes hugeCount = good;
    // The pattern count is a 16-bit word, low byte first. Its table would need far more room than
    // this small file has.
    hugeCount[48] = 0xFF;
    hugeCount[49] = 0xFF;   // 65535 patterns
    EXPECT_EQ(test::runLoader(loadStx, hugeCount)->result, ld::Damaged);
    test::Bytes farTable = good;
    farTable[34] = 0xFF;
    farTable[35] = 0xFF;    // instrument table far past the end
    EXPECT_EQ(test::runLoader(loadStx, farTable)->result, ld::Damaged);
}

}  // namespace
}  // namespace trv
