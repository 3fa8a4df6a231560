// STMIK's conversions of Scream Tracker 2 modules (STX) built as files and
// loaded: the Module field by field, the converter version and the tables
// that must lie inside the file.
#include <gtest/gtest.h>

#include <algorithm>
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
using test::StmSample;
using test::StxCell;
using test::StxSpec;

// Fixes the loop start at 0 and the volume at 50. A loopEnd of 0xFFFF gives a sample without a
// loop; another value loops from the first frame up to it.
StmSample stxSample(const std::string& name, int length, int loopEnd, int rate) {
    return test::stmSample(name, length, 0, loopEnd, 50, rate);
}

TEST(StxLoader, LoadsTheModuleFieldByField) {
    // Both versions carry the same song, and every expectation below holds for either, so the
    // version and the tag may change how the file is read but not the Module that results.
    for (const bool v10 : {false, true}) {
        SCOPED_TRACE(v10 ? "version 1.0" : "version 1.1");
        StxSpec spec;
        spec.version10 = v10;
        spec.tag = v10 ? "BMOD2STM" : "!Scream!";
        spec.tempo = 0x30;
        spec.patterns = 2;
        spec.orders = {1, 0, 1};
        // The first name is longer than the 12 characters that are kept. The second sample's rate
        // is twice 8448 Hz, one octave up, which must come out as a transpose of 12.
        spec.samples = {stxSample("a long sample name that is cut", 64, 0xFFFF, 8448), stxSample("loop", 32, 32, 16896)};
        // The cell on channel 5 lies past the four channels of the Module. It shares row 3 with a
        // key-off on channel 0, which must still arrive intact.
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
        // The speed is the high nibble of the tempo byte 0x30; the whole byte is kept beside it as
        // the tempo code.
        EXPECT_EQ(m.header.initialSpeed, 3);
        EXPECT_EQ(m.header.initialTempoCode, 0x30);
        EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(m.header.instrumentCount, 2);
        EXPECT_EQ(m.instruments[0].name, "a long sampl");
        EXPECT_EQ(m.samples[0], (Sample{"a long sampl", 64, 0, 0, 0}));
        EXPECT_EQ(m.samples[1], (Sample{"loop", 32, 0, 32, smp::Loop}));
        EXPECT_EQ(m.instruments[1].subInstruments[0].transpose, 12);
        EXPECT_EQ(m.instruments[1].subInstruments[0].volume, 50);
        // Note byte 0x21 is octave 2, semitone 1: 2 x 12 + 1 + 25 = 50. The volume is stored one
        // higher, 33 as 34, so that 0 can mean no volume.
        EXPECT_EQ(eventOf(m, 1, 1, 2), (Event{50, 2, 34, fx::SpeedTempo, 4, fx::TempoCode, 0x40}));
        EXPECT_EQ(eventOf(m, 1, 0, 3), (Event{note::KeyOff, 0, 0, 0, 0, 0, 0}));
        // STM-only M is nothing here; an STX note byte 0 is C-0.
        EXPECT_EQ(eventOf(m, 0, 3, 63), (Event{25, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(run->options.moduleType, "STMIK 0.2 (STX)");
        EXPECT_EQ(run->options.flags & kScream2Flags, kScream2Flags);
        // The samples follow the last pattern.
        ASSERT_NE(run->drivers.patch(1), nullptr);
        EXPECT_EQ(run->drivers.patch(1)->data[0], 0x11);
    }
}

// The songs are Scream Tracker 2's, timed by the whole tempo byte as
// there: the header's 0x6F gives 979 frames a tick at 44100 Hz, A4A 1001.
TEST(StxRender, TempoByteTimesTheTicks) {
    const struct {
        // A command of -1 leaves the row without one, so the header's tempo times the whole song.
        // Otherwise the value is the parameter of command 1 on the first row, which replaces the
        // header's 0x60 from there on.
        int tempo, command, speed, tickFrames;
    } cases[] = {{0x6F, -1, 6, 979}, {0x60, 0x4A, 4, 1001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tickFrames);
        StxSpec spec;
        spec.tempo = c.tempo;
        spec.samples = {test::stmSample("held", 2000, 0, 2000, 64, 8448)};
        spec.cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .command = c.command < 0 ? -1 : 1,
                       .param = std::max(0, c.command)}};
        const test::Rendering r = test::renderModule(test::buildStx(spec), "timed.stx", 44100);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto frames = static_cast<std::size_t>(64 * c.speed * c.tickFrames);
        EXPECT_GE(r.pcm.size(), frames);
        // One extra tick is allowed after the last row. At speed 6 the song has 384 ticks, so a
        // tick three frames longer or shorter than 979 already breaks one of the two bounds.
        EXPECT_LE(r.pcm.size(), frames + static_cast<std::size_t>(c.tickFrames));
    }
}

TEST(StxLoader, ReportsItsConverterVersion) {
    // The pairs of version and tag are the reverse of those in the field test above, so the two
    // tests together load all four combinations.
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
        // The expected line includes its newline, so the first case also fails if a tag in
        // brackets follows the version.
        EXPECT_NE(err.find(line), std::string::npos) << err;
        // An STX reports the samples it really has, one here, where an STM always lists its 31
        // slots.
        EXPECT_NE(err.find("Stored patterns: 1 .\nStored samples : 1 .\n"), std::string::npos) << err;
    }
}

TEST(StxLoader, RejectsOtherFilesAndTablesOutsideTheFile) {
    StxSpec spec;
    spec.samples = {stxSample("s", 16, 0xFFFF, 8448)};
    test::Bytes good = test::buildStx(spec);
    test::Bytes noScrm = good;
    // Byte 60 begins the SCRM mark and byte 20 the tracker tag. If either is wrong the file
    // belongs to some other format, so the result is NotThisFormat and not Damaged.
    noScrm[60] = 'X';
    EXPECT_EQ(test::runLoader(loadStx, noScrm)->result, ld::NotThisFormat);
    test::Bytes badTag = good;
    badTag[20] = '?';
    EXPECT_EQ(test::runLoader(loadStx, badTag)->result, ld::NotThisFormat);
    test::Bytes hugeCount = good;
    // From here on both marks stay intact: the file is recognised as an STX first, and only then
    // do its counts and table positions prove impossible, which makes it Damaged.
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
