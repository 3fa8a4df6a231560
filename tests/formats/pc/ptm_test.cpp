// Poly Tracker (PTM) modules built as files and loaded: the Module field by
// field, the command and note translations, the sample types and their
// delta-coded data, unstored patterns, the load report, damaged files, and
// the volume curve the player applies to every voice.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/loaded_player.h"
#include "support/module_events.h"
#include "support/ptm_writer.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::PtmCell;
using test::PtmSample;
using test::PtmSpec;

using test::eventOf;

// Builds PTM files from a PtmSpec, loads them with loadPtm and checks the translated module,
// patches, report and result codes, then plays one to see the volume curve at work. ramp and
// sample make the sample records, and fieldsSpec combines them into one rich module that the
// field, report, damage and cut tests share. A change to it therefore alters the expected report
// text and the byte limits in the cut test. The table tests build a new spec for each case, so one
// case can't affect the next.
Bytes ramp(std::size_t n, int step = 3) {
    Bytes b(n);
    // The sum is cut to a byte and wraps: with step 3 it passes 127 at index 6 (130) and comes
    // back to 0 at index 48. Because the step is constant, data left in its delta coding would be
    // flat from the second byte on and could not match.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * static_cast<std::size_t>(step) + 0x70);
    return b;
}

PtmSample sample(const std::string& name, int type, Bytes data, std::uint32_t loopStart, std::uint32_t loopEnd) {
    PtmSample s;
    s.name = name;
    s.type = type;
    s.data = std::move(data);
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    return s;
}

PtmSpec fieldsSpec() {
    PtmSpec spec;
    spec.title = "poly";
    spec.versionMajor = 2;
    spec.versionMinor = 3;
    spec.channels = 3;
    spec.patterns = 3;
    spec.orders = {0, 2, 1};
    spec.unstoredPatterns = {1};
    spec.pans[0] = 1;
    spec.pans[1] = 15;
    spec.pans[2] = 8;
    PtmSample piano = sample("piano", 1 | 4, ramp(40), 8, 40);
    // The type is a set of bits: the low two hold 1 for a sample record, 4 is a loop, 8 a
    // bidirectional loop and 16 means 16-bit data. wide sets 8 without 4, and both sets the two
    // together; either way the loader has to give Loop and Bidi.
    piano.volume = 48;
    PtmSample wide = sample("wide", 1 | 8 | 16, ramp(20, 5), 2, 20);
    wide.rate = 16726;
    PtmSample text = sample("text", 0, {}, 0, 0);
    PtmSample both = sample("", 1 | 4 | 8, ramp(6), 0, 6);
    both.volume = 10;
    both.rate = 8287;
    spec.samples = {piano, wide, text, both};
    spec.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0x0E, .param = 0x84, .volume = 32},
                  {.row = 5, .channel = 2, .note = 0xFE, .instrument = 0},
                  // A channel past the count is read and dropped; the row goes on.
                  {.row = 7, .channel = 5, .note = 30, .instrument = 1, .command = 0x0A, .param = 0x10, .volume = 5},
                  {.row = 7, .channel = 1, .note = 0xFF, .instrument = 2, .command = 0x20, .param = 0x55},
                  {.pattern = 2, .row = 63, .channel = 1, .command = 0x11, .param = 0x23, .volume = 64}};
    return spec;
}

TEST(PtmLoader, LoadsTheModuleFieldByField) {
    const PtmSpec spec = fieldsSpec();
    const auto run = test::runLoader(loadPtm, test::buildPtm(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 3);
    EXPECT_EQ(m.header.patternCount, 3);
    EXPECT_EQ(m.header.trackCount, 9);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.instrumentCount, 4);
    EXPECT_EQ(m.header.sampleCount, 4);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.flags, 0);
    // Reads one entry past the three orders: the slot after the song must hold 0xFF.
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{0, 2, 1, 0xFF}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m.patterns[static_cast<std::size_t>(k)].rows, 64);
        // Tracks are numbered pattern by pattern, so pattern 2 uses 6, 7 and 8. The unstored
        // pattern 1 still owns 3, 4 and 5, which is why the header counts nine tracks.
        EXPECT_EQ(m.patterns[static_cast<std::size_t>(k)].trackIndex, (std::vector<int>{3 * k, 3 * k + 1, 3 * k + 2}));
    }
    for (const Track& t : m.tracks) EXPECT_EQ(t.rows, 64);

    // The volume is kept one higher than stored, 32 as 33 and 64 as 65, which leaves 0 to mean
    // that the cell sets no volume. Command 0x0E with 0x84 turns into a pan of 4 * 16 = 0x40.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 33, fx::SetNotePan, 0x40, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 5), (Event{note::KeyOff, 0, 0, 0, 0, 0, 0}));
    // Neither note 0xFF nor command 0x20 has a translation, so just the instrument survives.
    EXPECT_EQ(eventOf(m, 0, 1, 7), (Event{0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 0, 7), Event{});
    // The cell for channel 5 must not land on another channel; wrapped around three channels it
    // would come out here, as 5 % 3 is 2.
    EXPECT_EQ(eventOf(m, 0, 2, 7), Event{});
    EXPECT_EQ(eventOf(m, 2, 1, 63), (Event{0, 0, 65, fx::MultiRetrigger, 0x23, 0, 0}));
    // The unstored pattern plays as an empty one.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 64; ++row) EXPECT_EQ(eventOf(m, 1, c, row), Event{});

    EXPECT_EQ(m.instruments[0].name, "piano");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    SubInstrument piano;
    piano.volume = 48;
    piano.pan = 128;
    // The whole sub-instrument is compared, so the fields not set above must keep their defaults.
    EXPECT_EQ(m.instruments[0].subInstruments, std::vector<SubInstrument>{piano});
    EXPECT_EQ(m.samples[0], (Sample{"piano", 40, 8, 40, smp::Loop}));

    SubInstrument wide;
    wide.volume = 64;
    wide.pan = 128;
    wide.sampleIndex = 1;
    wide.transpose = 12;   // middle C at 16726 Hz: an octave up
    EXPECT_EQ(m.instruments[1].subInstruments, std::vector<SubInstrument>{wide});
    EXPECT_EQ(m.samples[1], (Sample{"wide", 20, 2, 20, smp::Loop | smp::Bidi | smp::Bits16}));

    // Not a sample record: an empty instrument.
    EXPECT_EQ(m.instruments[2].name, "");
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);
    EXPECT_EQ(m.samples[2], Sample{});

    // A rate below middle C splits into a whole semitone down and a positive finetune: at 128
    // units to the semitone, -1 + 96/128 is a quarter semitone down.
    EXPECT_EQ(m.instruments[3].subInstruments[0].transpose, -1);   // 8287 Hz
    EXPECT_EQ(m.instruments[3].subInstruments[0].finetune, 96);
    EXPECT_EQ(m.instruments[3].subInstruments[0].volume, 10);
    EXPECT_EQ(m.samples[3].flags, smp::Loop | smp::Bidi);

    EXPECT_EQ(m.channels[0].pan, 16);
    EXPECT_EQ(m.channels[1].pan, 240);
    EXPECT_EQ(m.channels[2].pan, 128);
    EXPECT_EQ(run->options.moduleName, "poly");
    EXPECT_EQ(run->options.moduleType, "PTMF 2.03 (PTM)");
    EXPECT_EQ(run->options.c4Rate, 8363);
    ASSERT_NE(run->options.volumeTable, nullptr);
    const std::vector<int>& curve = *run->options.volumeTable;
    // Volumes run from 0 to 64 inclusive and index the table directly, hence 65 entries.
    ASSERT_EQ(curve.size(), 65u);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[1], 5);
    EXPECT_EQ(curve[16], 28);
    EXPECT_EQ(curve[32], 42);
    EXPECT_EQ(curve[64], 64);

    // The delta coding is undone, byte by byte, for 8- and 16-bit samples.
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        const Patch* p = run->drivers.patch(i);
        ASSERT_NE(p, nullptr);
        // The spec holds the plain bytes, before delta coding. Just that many bytes of the patch
        // are compared, so a longer patch buffer does not matter.
        const Bytes& expected = spec.samples[static_cast<std::size_t>(i)].data;
        EXPECT_EQ(Bytes(p->data.begin(), p->data.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    }
    EXPECT_EQ(run->drivers.patch(1)->mode & patchmode::Bits16, patchmode::Bits16);
    // Patch numbers follow the sample records, so the text record leaves a hole at 2 and the last
    // sample stays at 3.
    EXPECT_EQ(run->drivers.patch(2), nullptr);
}

TEST(PtmLoader, CommandTable) {
    struct Case {
        int command, param;
        std::uint8_t effect, effectParam;
    };
    // Command 0x0E splits on the high nibble of its parameter: 8 becomes a note pan made from the
    // low nibble (0x8F gives 0xF0), while 0x93 stays Extended. The untranslated commands 0x13,
    // 0x20 and 0xFF lose their parameter along with the effect.
    const Case cases[] = {
        {0x00, 0x37, fx::Arpeggio, 0x37},     {0x01, 0x00, fx::PortaUp, 0x00},      {0x03, 0x10, fx::TonePorta, 0x10},
        {0x0A, 0x0F, fx::VolumeSlide, 0x0F},  {0x0B, 0x02, fx::PositionJump, 2},   {0x0C, 0x40, fx::SetVolume, 0x40},
        {0x0D, 0x10, fx::PatternBreak, 0x10}, {0x0E, 0x84, fx::SetNotePan, 0x40},  {0x0E, 0x8F, fx::SetNotePan, 0xF0},
        {0x0E, 0x93, fx::Extended, 0x93},     {0x0F, 0x7D, fx::SpeedTempo, 0x7D},  {0x10, 0x20, fx::SetGlobalVolume, 0x20},
        {0x11, 0x23, fx::MultiRetrigger, 0x23}, {0x12, 0x44, fx::Vibrato, 0x44},   {0x13, 0x44, 0, 0},
        {0x20, 0x55, 0, 0},                   {0xFF, 0x01, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.param);
        PtmSpec spec;
        spec.cells = {{.row = 3, .channel = 2, .command = c.command, .param = c.param}};
        const auto run = test::runLoader(loadPtm, test::buildPtm(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 2, 3), (Event{0, 0, 0, c.effect, c.effectParam, 0, 0}));
    }
}

TEST(PtmLoader, NoteBytes) {
    // 0x60 is the last note that passes through and 0x61 the first that is dropped; 0xFE becomes
    // KeyOff, but its neighbours 0xFD and 0xFF give no note. Instrument 3 has to survive in each
    // case, even without a note.
    const std::pair<int, std::uint8_t> cases[] = {{0x00, 0}, {0x01, 1}, {0x31, 49}, {0x60, 96},
                                                  {0x61, 0}, {0xFD, 0}, {0xFE, note::KeyOff}, {0xFF, 0}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        PtmSpec spec;
        spec.cells = {{.row = 1, .channel = 0, .note = stored, .instrument = 3}};
        const auto run = test::runLoader(loadPtm, test::buildPtm(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 0, 1), (Event{expected, 3, 0, 0, 0, 0, 0}));
    }
}

TEST(PtmLoader, SampleTypes) {
    struct Case {
        int type;
        int flags;
        int subInstruments;
    };
    // The low two bits must equal 1 for a sample to exist: 2 | 4 and 3 both give an empty
    // instrument, and the loop bit of 2 | 4 leaves no flag behind.
    const Case cases[] = {{1, 0, 1},          {1 | 4, smp::Loop, 1}, {1 | 8, smp::Loop | smp::Bidi, 1},
                          {1 | 4 | 8, smp::Loop | smp::Bidi, 1}, {1 | 16, smp::Bits16, 1},
                          {0, 0, 0},          {2 | 4, 0, 0},         {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PtmSpec spec;
        spec.samples = {sample("s", c.type, ramp(16), 0, 16)};
        const auto run = test::runLoader(loadPtm, test::buildPtm(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(run->module.samples[0].flags, c.flags);
        EXPECT_EQ(run->module.instruments[0].subInstrumentCount, c.subInstruments);
    }
}

TEST(PtmLoader, ReportsInstrumentsPatternsAndSamples) {
    const auto run = test::runLoader(loadPtm, test::buildPtm(fieldsSpec()), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Lengths, loop points and volumes are in hex, the rate in decimal: length 40 prints as 00028
    // and volume 10 as V0a. The + after a length marks 16-bit data. Record 2 is no sample and gets
    // neither a line nor a dot, so four samples show three dots; three patterns show two because
    // one is unstored.
    EXPECT_EQ(err,
              "Module title   : poly\n"
              "Module type    : PTMF 2.03 (PTM)\n"
              "Module length  : 3 patterns\n"
              "     Instrument name              Len   LBeg  LEnd  L Vol C4Spd\n"
              "[ 0] piano                        00028 00008 00028 L V30  8363\n"
              "[ 1] wide                         00014+00002 00014 L V40 16726\n"
              "[ 3]                              00006 00000 00006 L V0a  8287\n"
              "Stored patterns: 3 ..\n"
              "Stored samples : 4 ...\n");
}

TEST(PtmLoader, DamagedFiles) {
    struct Case {
        std::string what;
        std::function<void(PtmSpec&)> change;
        int result;
    };
    // Impossible counts refuse the file, as with 5000 records of 80 bytes, which need 400000
    // bytes. A bad position or length in a sample record costs sample data only. Position
    // 0xFFFFFFF0 plus 40 bytes would wrap to 0x18 in 32 bits, and length 0xFFFFFFFF is -1 as a
    // signed int, so these two cases test the bounds arithmetic.
    const std::vector<Case> cases = {
        {"another signature", [](PtmSpec& s) { s.signature = "PTMX"; }, ld::NotThisFormat},
        {"no channels", [](PtmSpec& s) { s.channels = 0; }, ld::Damaged},
        {"33 channels", [](PtmSpec& s) { s.channels = 33; }, ld::Damaged},
        {"32 channels", [](PtmSpec& s) { s.channels = 32; }, ld::Loaded},
        {"129 patterns", [](PtmSpec& s) { s.patternCount = 129; }, ld::Damaged},
        {"instrument records past the end", [](PtmSpec& s) { s.instrumentCount = 5000; }, ld::Damaged},
        {"300 orders", [](PtmSpec& s) { s.orderCount = 300; }, ld::Loaded},
        {"sample data past the end", [](PtmSpec& s) { s.samples[0].dataPosition = 0xFFFFFFF0; }, ld::Loaded},
        {"huge sample length", [](PtmSpec& s) { s.samples[0].length = 0xFFFFFFFF; }, ld::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtmSpec spec = fieldsSpec();
        c.change(spec);
        const auto run = test::runLoader(loadPtm, test::buildPtm(spec), {.keepPatches = true});
        EXPECT_EQ(run->result, c.result);
        if (run->result == ld::Loaded) {
            // Matters for the 300-order case, which loads but must hold the song to 256 entries.
            EXPECT_LE(run->module.header.songLength, 256);
            // The data that is there plays; what is missing is silence.
            if (const Patch* p = run->drivers.patch(0)) EXPECT_LE(p->length, static_cast<int>(run->bytes.size()));
        }
    }
}

TEST(PtmLoader, EveryCutOfTheFileLoadsOrFailsCleanly) {
    const Bytes good = test::buildPtm(fieldsSpec());
    // Steps of 7 land on both sides of each limit below: 42 and 49 around the end of the signature
    // at 48, and 924 and 931 around the end of the four instrument records at 928. A change to the
    // step or to the number of samples moves these points.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        SCOPED_TRACE(size);
        const auto run = test::runLoader(loadPtm, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        // The header and the instrument records make the file; a cut after
        // them loses patterns or sample data only.
        if (size < 44 + 4) EXPECT_EQ(run->result, ld::NotThisFormat);
        else if (size < 608 + 4 * 80) EXPECT_EQ(run->result, ld::Damaged);
        else EXPECT_EQ(run->result, ld::Loaded);
    }
}

// Poly Tracker's volume curve bends every voice volume: volume 32 plays at 42,
// 16 at 28.
TEST(PtmPlayback, VoiceVolumesFollowTheCurve) {
    PtmSpec spec;
    // The loop keeps the voice sounding through the later rows, since row 0 is the only one with a
    // note.
    spec.samples = {sample("s", 1 | 4, ramp(64), 0, 64)};
    // Command 0x0F with parameter 1 sets a speed of one tick per row, so the five traced values
    // are rows 0 to 4 in turn. Row 4 stores an explicit 0, which must silence the voice and not
    // read as a cell without a volume.
    spec.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0x0F, .param = 1, .volume = 64},
                  {.row = 1, .channel = 0, .volume = 32},
                  {.row = 2, .channel = 0, .volume = 16},
                  {.row = 3, .channel = 0, .volume = 1},
                  {.row = 4, .channel = 0, .volume = 0},
                  {.row = 5, .channel = 0, .command = 0x0D, .param = 0}};
    const auto played = test::loadAndPlay(loadPtm, test::buildPtm(spec));
    ASSERT_GE(played.loadResult, 0);
    ASSERT_NE(played.player, nullptr);
    const auto volumes = played.player->trace(test::Probe::VoiceVolume, 5);
    EXPECT_EQ(volumes, (std::vector<int>{64, 42, 28, 5, 0}));
}

}  // namespace
}  // namespace trv
