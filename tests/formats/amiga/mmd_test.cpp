// OctaMED modules (MMD0 to MMD3) built as files and loaded: the Module
// field by field for each version, the command translation, the tempo
// modes, synthetic and hybrid instruments, the load report, and files
// whose offsets point outside them.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/byte_writer.h"
#include "support/mmd_writer.h"
#include "support/module_events.h"
#include "support/mutations.h"
#include "support/single_loader_run.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::Bytes;
using test::MmdCell;
using test::MmdInstrument;
using test::MmdSpec;

using test::eventOf;

// Used for the expected loop of the HugeByteLoop case, where loop points too large for an int are
// held at half this value.
constexpr int kIntMax = std::numeric_limits<int>::max();

// Writes v big-endian over four existing bytes, the byte order of the offsets in these files, so
// the file keeps its size and only a pointer changes. The at() calls throw if a test computes a
// position outside the buffer, so a wrong fixture offset stops the test instead of writing past
// the vector.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v >> 24);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 16);
    b.at(at + 2) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 3) = static_cast<std::uint8_t>(v);
}

// Byte i of the data holds i modulo 256, so a check such as data[5] == 5 shows that the patch
// starts at the right byte of the file. The loop is given in 16-bit words: start 4 and length 10
// come out of the loader as bytes 8 to 28.
MmdInstrument sampled(int length, int loopStartWords, int loopLengthWords, int volume, int transpose) {
    MmdInstrument ins;
    for (int i = 0; i < length; ++i) ins.data.push_back(static_cast<std::uint8_t>(i));
    ins.loopStartWords = loopStartWords;
    ins.loopLengthWords = loopLengthWords;
    ins.volume = volume;
    ins.transpose = transpose;
    return ins;
}

// A slot with no instrument behind it. The loader still counts it, so the instruments after it
// keep their numbers, but it gets no sub-instrument and no sample.
MmdInstrument emptySlot() {
    MmdInstrument ins;
    ins.empty = true;
    return ins;
}

// Type -1 marks a purely synthetic instrument. Waveform w has 8 * (w + 1) bytes of the value 0x10
// * (w + 1), so three waveforms are 8, 16 and 24 bytes of 0x10, 0x20 and 0x30, and a mixed-up
// waveform shows in both its length and its content. The four sequence and speed fields differ
// from one another so that swapped volume and waveform data would be noticed.
MmdInstrument synthetic(int waveforms) {
    MmdInstrument ins;
    ins.type = -1;
    for (int w = 0; w < waveforms; ++w) ins.waveforms.push_back(Bytes(static_cast<std::size_t>(8 * (w + 1)), static_cast<std::uint8_t>(0x10 * (w + 1))));
    ins.volumeSequence = {0x40, 0xF2, 0x02, 0xFF};
    ins.waveformSequence = {0x01, 0xF1, 0x02, 0x00, 0xFF};
    ins.volumeSpeed = 2;
    ins.waveformSpeed = 3;
    ins.volume = 50;
    ins.transpose = 2;
    return ins;
}

// Type -2 is a sample driven by synth sequences. It starts as a plain 40-byte sample looping over
// bytes 4 to 20 and then gains sequences, so one instrument checks both the sample path and the
// sequence path.
MmdInstrument hybrid() {
    MmdInstrument ins = sampled(40, 2, 8, 40, -3);
    ins.type = -2;
    ins.volumeSequence = {0x20, 0xFF};
    ins.waveformSequence = {0xFF};
    ins.volumeSpeed = 4;
    ins.waveformSpeed = 5;
    return ins;
}

// The two blocks differ in width and length on purpose: the module takes the wider one's 6
// channels for both patterns, which gives 12 tracks, with pattern 1 starting at track 6. The
// instrument list mixes two samples, an empty slot and an unsupported type to show that slots are
// counted apart from samples.
TEST(MmdLoader, LoadsAnMmd0FieldByField) {
    MmdSpec spec;
    spec.version = 0;
    spec.blocks = {{.tracks = 4, .lines = 64}, {.tracks = 6, .lines = 16}};
    spec.orders = {1, 0, 1};
    spec.tempo = 6;
    spec.ticksPerLine = 5;
    spec.transpose = 5;   // MMD0 notes are not transposed
    spec.flags = 0;       // no compatible slides
    // Only channel 1 departs from the full volume of 64, so the loop at the end of the test can
    // tell a volume read for the wrong channel.
    spec.channelVolumes[1] = 40;
    MmdInstrument first = sampled(100, 4, 10, 48, -2);
    first.finetune = -3;
    first.name = "bass";
    MmdInstrument second = sampled(20, 0, 1, 64, 0);   // a one-word loop is no loop
    second.name = "snare";
    MmdInstrument unsupported = sampled(10, 0, 0, 64, 0);
    unsupported.type = 3;
    spec.instruments = {first, second, emptySlot(), unsupported};
    // Instrument 0x21 is stored in the two high bits of the note byte and the high nibble.
    spec.cells = {{.block = 0, .row = 0, .track = 0, .note = 13, .instrument = 0x21, .command = 0x9, .param = 0x03},
                  {.block = 0, .row = 63, .track = 3, .note = 0x3F, .instrument = 2, .command = 0xD, .param = 0x12},
                  {.block = 1, .row = 2, .track = 5, .note = 1, .instrument = 1, .command = 0x5, .param = 0x12},
                  {.block = 1, .row = 3, .track = 0, .command = 0xF, .param = 0x00},
                  {.block = 1, .row = 4, .track = 0, .command = 0xF, .param = 0x10},
                  {.block = 1, .row = 5, .track = 0, .command = 0xF, .param = 0xFF},
                  {.block = 1, .row = 6, .track = 0, .command = 0xF, .param = 0xF1},
                  {.block = 1, .row = 7, .track = 0, .command = 0xC, .param = 0x20}};   // decimal digits: volume 20
    // keepPatches goes with the drivers.patch() checks further down; the tests here that look at
    // patch data pass it.
    const auto run = test::runLoader(loadMmd, test::buildMmd(spec), {.keepPatches = true});
    // An ASSERT rather than an EXPECT: after a failed load the module's fields mean nothing, and
    // the checks below would index into vectors that may be empty.
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    const Options& o = run->options;
    EXPECT_EQ(o.moduleType, "MMD0 (MED)");
    EXPECT_EQ(o.moduleName, "mmd fixture");
    EXPECT_EQ(o.c4Rate, 8287);   // the PAL Amiga's C-2, period 428
    // Both flags come from the spec: TickScaling from the classic tempo mode, as flags2 does not
    // ask for BPM, and SlidesOnFirstTick from flags = 0. The MMD1 test below turns both off.
    EXPECT_EQ(o.flags & (flags::TickScaling | flags::SlidesOnFirstTick), flags::TickScaling | flags::SlidesOnFirstTick);
    EXPECT_EQ(m.header.initialSpeed, 5);
    // Classic tempos 1 to 10 are multiplied by 33/6, so the file's 6 becomes 33. The speed above
    // is the 5 ticks per line, unchanged.
    EXPECT_EQ(m.header.initialTempo, 33);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.channelCount, 6);
    EXPECT_EQ(m.header.trackCount, 12);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.restartPosition, 0);
    EXPECT_EQ(m.header.instrumentCount, 4);
    // Four instrument slots but two samples: the empty slot and the type 3 instrument add none,
    // although the latter has data in the file.
    EXPECT_EQ(m.header.sampleCount, 2);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0, 1}));

    EXPECT_EQ(m.patterns[0].rows, 64);
    EXPECT_EQ(m.patterns[1].rows, 16);
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{6, 7, 8, 9, 10, 11}));
    // Track 5 is pattern 0's channel 5, from 0 * 6 + 5. It has the block's 64 rows even though the
    // block does not store it, so a row index valid for the pattern is valid for its padding
    // tracks too.
    EXPECT_EQ(m.tracks[5].rows, 64);   // block 0 has 4 tracks: its channels 4 and 5 stay empty
    EXPECT_EQ(m.tracks[5].events[0], Event{});
    EXPECT_EQ(m.tracks[11].rows, 16);

    // Note 13 becomes 13 + 36 = 49. Instrument 0x21 is kept in the event although the module has
    // four instruments: the loader does not check the number against the list.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 0x21, 0, fx::SpeedTempo, 0x03, 0, 0}));
    // Note 0x3F + 36 lands beyond the note range: no note.
    EXPECT_EQ(eventOf(m, 0, 3, 63), (Event{0, 2, 0, fx::VolumeSlide, 0x12, 0, 0}));
    // Command 5 has its parameter's nibbles swapped, 0x12 to 0x21, while the D command above
    // passes 0x12 through unchanged.
    EXPECT_EQ(eventOf(m, 1, 5, 2), (Event{37, 1, 0, fx::TonePortaVolSlide, 0x21, 0, 0}));
    // The same command F means different things by parameter: 00 breaks the pattern, and 0x10 is a
    // tempo of 16, raised to 33 (0x21) because the player takes lower values as a speed.
    EXPECT_EQ(eventOf(m, 1, 0, 3), (Event{0, 0, 0, fx::PatternBreak, 0x00, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 0, 4), (Event{0, 0, 0, fx::SpeedTempo, 0x21, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 0, 5), (Event{0, 0, 0, fx::Extended, 0xC0, 0, 0}));  // FFF: stop the note
    // FF1 plays the note twice: again half-way through the line of 5 ticks.
    EXPECT_EQ(eventOf(m, 1, 0, 6), (Event{0, 0, 0, fx::Extended, 0x93, 0, 0}));
    // The expected 20 is decimal: the file's byte 0x20 is read as the digits 2 and 0, not as 32.
    EXPECT_EQ(eventOf(m, 1, 0, 7), (Event{0, 0, 0, fx::SetVolume, 20, 0, 0}));

    const Instrument& bass = m.instruments[0];
    EXPECT_EQ(bass.name, "bass");
    EXPECT_EQ(bass.subInstrumentCount, 1);
    // One finetune step in the file is 16 units in the sub-instrument, so -3 becomes -48.
    // Transpose is copied as it is for a plain sample.
    EXPECT_EQ(bass.subInstruments[0],
              (SubInstrument{.volume = 48, .pan = 128, .transpose = -2, .finetune = -48, .sampleIndex = 0}));
    // Loop points are doubled from words to bytes: the start is 4 * 2 = 8 and the end (4 + 10) * 2
    // = 28. The snare's one-word loop still stores its end of 2, but the Loop flag is left out, so
    // the flag and not the end decides whether a sample loops.
    EXPECT_EQ(m.samples[0], (Sample{"bass", 100, 8, 28, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"snare", 20, 0, 2, 0}));
    // Sample numbers are handed out in order as samples load. They agree with the instrument
    // numbers here, but part ways once a synthetic instrument takes several, as in the MMD1 test.
    EXPECT_EQ(m.instruments[1].subInstruments[0].sampleIndex, 1);
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);
    EXPECT_EQ(m.instruments[3].subInstrumentCount, 0);
    EXPECT_TRUE(bass.synthVolumeSequence.empty());
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->data[5], 5);

    // The Amiga's left, right, right, left order repeated over the channels: the fifth starts
    // again at left and the sixth is right.
    const std::vector<int> pans{0, 255, 255, 0, 0, 255};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(m.channels[static_cast<std::size_t>(c)].pan, pans[static_cast<std::size_t>(c)]);
        EXPECT_EQ(m.channels[static_cast<std::size_t>(c)].volume, c == 1 ? 40 : 64);
    }
}

// The three instruments need 3, 1 and 1 samples, so the sample numbers run 0 to 2 for the
// waveforms, 3 for the hybrid and 4 for the plain sample. An error in counting the waveforms would
// shift the later two.
TEST(MmdLoader, LoadsAnMmd1WithSyntheticAndHybridInstruments) {
    MmdSpec spec;
    spec.version = 1;
    spec.blocks = {{.tracks = 3, .lines = 8}};
    spec.orders = {0, 0};
    spec.transpose = 5;
    // The low bits hold the beat length less one, so 3 stands for 4. The tempo is scaled by beat
    // length / 4, which leaves 125 as it is; MmdTempo covers lengths where the factor is not 1.
    spec.flags2 = 0x20 | 3;   // BPM mode, beat length 4
    spec.tempo = 125;
    spec.instruments = {synthetic(3), hybrid(), sampled(16, 0, 8, 30, 1)};
    // Note 13 gives 13 + 36 + 5 = 54 with the song transpose added. The second cell takes the
    // highest note and a six-bit instrument number, which an MMD1 event has room for.
    spec.cells = {{.block = 0, .row = 1, .track = 2, .note = 13, .instrument = 2, .command = 0x1D, .param = 0x01},
                  {.block = 0, .row = 7, .track = 0, .note = 0x7F, .instrument = 0x3F, .command = 0x0F, .param = 0xFC}};
    const auto run = test::runLoader(loadMmd, test::buildMmd(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(run->options.moduleType, "MMD1 (MED)");
    EXPECT_EQ(run->options.flags & (flags::TickScaling | flags::SlidesOnFirstTick), 0);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.channelCount, 3);
    EXPECT_EQ(m.header.sampleCount, 5);
    EXPECT_EQ(m.patterns[0].rows, 8);
    // Notes move up by the song transpose.
    EXPECT_EQ(eventOf(m, 0, 2, 1), (Event{54, 2, 0, fx::PatternBreak, 0x01, 0, 0}));
    // The transposed note is beyond the range and is dropped, and command FFC translates to
    // nothing, but the instrument number survives even though the module has no instrument 0x3F.
    EXPECT_EQ(eventOf(m, 0, 0, 7), (Event{0, 0x3F, 0, 0, 0, 0, 0}));

    const Instrument& syn = m.instruments[0];
    EXPECT_EQ(syn.subInstrumentCount, 3);
    EXPECT_EQ(syn.synthVolumeSpeed, 2);
    EXPECT_EQ(syn.synthWaveformSpeed, 3);
    EXPECT_EQ(syn.synthVolumeSequence, (std::vector<std::uint8_t>{0x40, 0xF2, 0x02, 0xFF}));
    EXPECT_EQ(syn.synthWaveformSequence, (std::vector<std::uint8_t>{0x01, 0xF1, 0x02, 0x00, 0xFF}));
    for (int j = 0; j < 3; ++j) {
        const SubInstrument& sub = syn.subInstruments[static_cast<std::size_t>(j)];
        // Synthetic waveforms are placed two octaves down: the file's transpose of 2 becomes 2 -
        // 24 = -22. The hybrid and the plain sample further down keep theirs, so the shift belongs
        // to the pure synthetic type. Each waveform gets its own sub-instrument pointing at its
        // own sample.
        EXPECT_EQ(sub, (SubInstrument{.volume = 50, .pan = 128, .transpose = -22, .sampleIndex = j})) << j;
        // The sample entry keeps the length from the file, 8 * (j + 1), and loops over the whole
        // waveform, while the patch checked below is eight times as long: 64, 128 and 192 bytes.
        EXPECT_EQ(m.samples[static_cast<std::size_t>(j)], (Sample{"", 8 * (j + 1), 0, 8 * (j + 1), smp::Loop})) << j;
        // Waveforms are stored resampled by 8.
        const Patch* p = run->drivers.patch(j);
        ASSERT_NE(p, nullptr) << j;
        EXPECT_EQ(p->length, 64 * (j + 1)) << j;
        EXPECT_EQ(p->data[0], 0x10 * (j + 1)) << j;
    }

    const Instrument& hyb = m.instruments[1];
    EXPECT_EQ(hyb.subInstrumentCount, 1);
    EXPECT_EQ(hyb.synthVolumeSpeed, 4);
    EXPECT_EQ(hyb.synthWaveformSpeed, 5);
    EXPECT_EQ(hyb.synthVolumeSequence, (std::vector<std::uint8_t>{0x20, 0xFF}));
    EXPECT_EQ(hyb.synthWaveformSequence, (std::vector<std::uint8_t>{0xFF}));
    EXPECT_EQ(hyb.subInstruments[0], (SubInstrument{.volume = 40, .pan = 128, .transpose = -3, .sampleIndex = 3}));
    // The hybrid's loop comes from its song record in words: 2 * 2 = 4 and (2 + 8) * 2 = 20. Its
    // sample is not resampled, so the patch keeps its 40 bytes and byte 7 is still 7.
    EXPECT_EQ(m.samples[3], (Sample{"", 40, 4, 20, smp::Loop}));
    ASSERT_NE(run->drivers.patch(3), nullptr);
    EXPECT_EQ(run->drivers.patch(3)->length, 40);
    EXPECT_EQ(run->drivers.patch(3)->data[7], 7);

    EXPECT_EQ(m.instruments[2].subInstruments[0],
              (SubInstrument{.volume = 30, .pan = 128, .transpose = 1, .sampleIndex = 4}));
    EXPECT_TRUE(m.instruments[2].synthVolumeSequence.empty());
}

// A song for versions 2 and 3 whose values show which table was read. Channel 0 has volume 10 in
// the old place and 20 in the track-volume table, 70 lies above full volume, and 300 orders do not
// fit the 256-byte sequence of the older versions.
MmdSpec laterVersion(int version) {
    MmdSpec spec;
    spec.version = version;
    spec.blocks = {{.tracks = 2, .lines = 4}, {.tracks = 2, .lines = 4}};
    spec.orders.clear();
    for (int i = 0; i < 300; ++i) spec.orders.push_back(0x100 | (i % 2));   // the low 8 bits name the block
    spec.transpose = -2;
    spec.channelVolumes[0] = 10;        // the versions 0 and 1 volumes are not read
    spec.trackVolumes = {20, 70, 30};   // the third track is not in any block
    spec.instruments = {sampled(30, 0, 0, 20, 3)};
    spec.cells = {{.block = 1, .row = 3, .track = 1, .note = 1, .instrument = 1, .command = 0x0F, .param = 0x00}};
    return spec;
}

// The parameter is the MMD version number.
class MmdLaterVersions : public ::testing::TestWithParam<int> {};

// Orders alternate between blocks 0 and 1, so even positions must hold 0 and odd ones 1. Position
// 300 lies past the song and must still be the list's default of 0. The cell's note is 1 + 36 - 2
// = 35.
TEST_P(MmdLaterVersions, ReadsThePlaySequenceTrackVolumesAndTransposes) {
    const int version = GetParam();
    const auto run = test::runLoader(loadMmd, test::buildMmd(laterVersion(version)));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(run->options.moduleType, "MMD" + std::to_string(version) + " (MED)");
    // The whole play sequence, past the 255 orders of other formats.
    EXPECT_EQ(m.header.songLength, 300);
    EXPECT_EQ(m.orders[0], 0);
    EXPECT_EQ(m.orders[253], 1);
    EXPECT_EQ(m.orders[298], 0);
    EXPECT_EQ(m.orders[299], 1);
    EXPECT_EQ(m.orders[300], 0);
    EXPECT_EQ(eventOf(m, 1, 1, 3), (Event{35, 1, 0, fx::PatternBreak, 0, 0, 0}));
    // Version 2 keeps version 1's pitch; version 3 counts notes two octaves higher.
    EXPECT_EQ(m.instruments[0].subInstruments[0].transpose, version == 2 ? 3 : 3 - 24);
    // The track-volume table, held at full volume.
    EXPECT_EQ(m.channels[0].volume, 20);
    EXPECT_EQ(m.channels[1].volume, 64);
}

INSTANTIATE_TEST_SUITE_P(Versions, MmdLaterVersions, ::testing::Values(2, 3),
                         [](const auto& info) { return "Mmd" + std::to_string(info.param); });

// Versions 2 and 3: the sections' play sequences laid out in one order
// list; a sequence's stop ends it, its jump back becomes the restart.
TEST(MmdLoader, LaysOutSectionsAndTheirSequenceCommands) {
    // Each play sequence is a list of entries and a list of commands attached to entries. sections
    // names sequences in playing order; left empty, the single sequence is played. orders and
    // restart are what the loader must produce.
    struct Case {
        std::string name;
        std::vector<test::MmdPlaySequence> sequences;
        std::vector<int> sections;
        std::vector<int> orders;
        int restart;
    };
    // JumpBack: the command at entry 2 goes to entry 1, so entries 0 and 1 are laid out and the
    // song restarts at order 1. JumpForward: entry 0 goes to entry 2, so entry 1 is left out and
    // the orders are 2, 1. Stop lists its sequence twice, yet block 0 is played once: the stop
    // ends the whole song, not just its section. A jump past the end leaves the sequence and goes
    // on with the next section, and section 7, which names no sequence, is skipped.
    const Case cases[] = {
        {"OneSequence", {{{1, 0, 1}, {}}}, {}, {1, 0, 1}, 0},
        {"SectionsInTurn", {{{0, 1}, {}}, {{2}, {}}}, {1, 0, 1}, {2, 0, 1, 2}, 0},
        {"SectionWithoutSequence", {{{0}, {}}}, {0, 7, 0}, {0, 0}, 0},
        {"EntriesThatAreNoBlocks", {{{0, 0x8000, 0xFFFF, 1}, {}}}, {}, {0, 1}, 0},
        // A command takes its entry's place: the entry's block is not played.
        {"Stop", {{{0, 1, 2}, {{.entry = 1, .command = 1}}}}, {0, 0}, {0}, 0},
        {"JumpBack", {{{0, 1, 2, 0}, {{.entry = 2, .command = 2, .target = 1}}}}, {}, {0, 1}, 1},
        {"JumpForward", {{{0, 1, 2, 1}, {{.entry = 0, .command = 2, .target = 2}}}}, {}, {2, 1}, 0},
        {"JumpPastTheEndGoesOn", {{{0, 1}, {{.entry = 0, .command = 2, .target = 9}}}, {{2}, {}}}, {0, 1}, {2}, 0},
        {"JumpToItself", {{{0, 1}, {{.entry = 1, .command = 2, .target = 1}}}}, {}, {0}, 0},
        {"UnknownCommand", {{{0, 1}, {{.entry = 0, .command = 9}}}}, {}, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmdSpec spec;
        spec.version = 2;
        // Three blocks, because the cases name blocks 0 to 2; an entry for a block that does not
        // exist would be dropped and change the expected orders.
        spec.blocks = {{.tracks = 1, .lines = 4}, {.tracks = 1, .lines = 4}, {.tracks = 1, .lines = 4}};
        spec.playSequences = c.sequences;
        spec.sections = c.sections;
        const auto run = test::runLoader(loadMmd, test::buildMmd(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        const Module& m = run->module;
        // Compares just the first songLength orders, so a list that is too long or too short fails
        // through the vector's size.
        EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + m.header.songLength), c.orders);
        EXPECT_EQ(m.header.restartPosition, c.restart);
    }
    // A section table outside the file is damage, like a play sequence outside it.
    MmdSpec spec;
    spec.version = 3;
    Bytes bytes = test::buildMmd(spec);
    // The section table's offset stands at byte 512 of the song record, between the play-sequence
    // table's at 508 and the track volumes' at 516.
    put32(bytes, test::mmdLayout(bytes).song + 512, 0xFFFFFFF0);
    EXPECT_EQ(test::runLoader(loadMmd, bytes)->result, ld::Damaged);
}

// Every command translation, at the edges of each parameter range.
TEST(MmdLoader, TranslatesCommandsIntoEffectCodes) {
    // The command and parameter are as stored in the file; effect and result are the codes the
    // player gets. A pair of zeros means the command must leave no effect.
    struct Case {
        int command, param;
        std::uint8_t effect, result;
    };
    const std::vector<Case> cases{{0x05, 0x12, fx::TonePortaVolSlide, 0x21},
                                  {0x05, 0xF0, fx::TonePortaVolSlide, 0x0F},
                                  {0x09, 0x03, fx::SpeedTempo, 0x03},
                                  {0x0D, 0x20, fx::VolumeSlide, 0x20},
                                  {0x0F, 0x00, fx::PatternBreak, 0x00},
                                  {0x0F, 0x01, fx::SpeedTempo, 0x01},
                                  {0x0F, 0x0A, fx::SpeedTempo, 0x0A},
                                  {0x0F, 0x0B, fx::SpeedTempo, 0x21},
                                  {0x0F, 0x20, fx::SpeedTempo, 0x21},
                                  {0x0F, 0x21, fx::SpeedTempo, 0x21},
                                  {0x0F, 0xF0, fx::SpeedTempo, 0xF0},
                                  // FF1 and up are no tempos: notes played again or late in parts of
                                  // the line (6 ticks here), the new pitch without a new note, the end
                                  // of the song, the end of the note; the filter and the rest do nothing.
                                  {0x0F, 0xF1, fx::Extended, 0x93},
                                  {0x0F, 0xF2, fx::Extended, 0xD3},
                                  {0x0F, 0xF3, fx::Extended, 0x92},
                                  {0x0F, 0xF4, fx::Extended, 0xD2},
                                  {0x0F, 0xF5, fx::Extended, 0xD4},
                                  {0x0F, 0xF6, 0, 0},
                                  {0x0F, 0xF7, 0, 0},
                                  {0x0F, 0xF8, 0, 0},
                                  {0x0F, 0xFB, 0, 0},
                                  {0x0F, 0xFC, 0, 0},
                                  {0x0F, 0xFD, fx::TonePorta, 0xFF},
                                  {0x0F, 0xFE, fx::PositionJump, 0},
                                  {0x0F, 0xFF, fx::Extended, 0xC0},
                                  {0x0C, 0x40, fx::SetVolume, 0x40},
                                  {0x03, 0x00, fx::TonePorta, 0x00},
                                  // 04 is the deeper vibrato; 14 Protracker's. 08 and 0E are not Protracker's 8 and E.
                                  {0x04, 0x48, fx::DoubleVibrato, 0x48},
                                  {0x08, 0x12, 0, 0},
                                  {0x0E, 0xC1, 0, 0},
                                  // OctaMED's own commands: once-per-line slides and line counts take
                                  // a byte where the extended commands have a nibble (held at 15).
                                  {0x11, 0x05, fx::Extended, 0x15},
                                  {0x11, 0x20, fx::Extended, 0x1F},
                                  {0x12, 0x0F, fx::Extended, 0x2F},
                                  {0x14, 0x48, fx::Vibrato, 0x48},
                                  {0x16, 0x00, fx::Extended, 0x60},
                                  {0x16, 0x03, fx::Extended, 0x63},
                                  {0x18, 0x02, fx::Extended, 0xC2},
                                  {0x18, 0x40, fx::Extended, 0xCF},
                                  {0x19, 0x0C, fx::SampleOffset, 0x0C},
                                  {0x19, 0x00, fx::SampleOffset, 0x00},
                                  {0x1A, 0x08, fx::Extended, 0xA8},
                                  {0x1B, 0x11, fx::Extended, 0xBF},
                                  {0x1E, 0x02, fx::Extended, 0xE2},
                                  // 15: finetune in eighths of a semitone, -8..7, as 1/128 semitone from 128.
                                  {0x15, 0x03, fx::SetFinetune, 128 + 48},
                                  {0x15, 0xFD, fx::SetFinetune, 128 - 48},
                                  {0x15, 0x7F, fx::SetFinetune, 128 + 112},
                                  {0x15, 0x80, fx::SetFinetune, 0},
                                  // 1D: the next block from a binary line, which the player reads as decimal digits.
                                  {0x1D, 0x00, fx::PatternBreak, 0x00},
                                  {0x1D, 0x10, fx::PatternBreak, 0x16},
                                  {0x1D, 0x3F, fx::PatternBreak, 0x63},
                                  {0x1D, 0x96, fx::PatternBreak, 0xF0},
                                  {0x1D, 0xA5, fx::PatternBreak, 0xFF},
                                  {0x1D, 0xFF, fx::PatternBreak, 0xFF},
                                  // 1F: a delay, else a retrigger.
                                  {0x1F, 0x30, fx::Extended, 0xD3},
                                  {0x1F, 0x32, fx::Extended, 0xD3},
                                  {0x1F, 0x04, fx::Extended, 0x94},
                                  {0x1F, 0x00, 0, 0},
                                  // What the player has nothing for (MIDI, sample reversal, echo) must
                                  // not sound as the player's effect of the same number.
                                  {0x10, 0x20, 0, 0},
                                  {0x13, 0x01, 0, 0},
                                  {0x1C, 0x01, 0, 0},
                                  {0x20, 0x00, 0, 0},
                                  {0x2D, 0x10, 0, 0},
                                  {0xFF, 0x01, 0, 0},
                                  // 2E: the track's pan, -16..16 from left to right.
                                  {0x2E, 0xF0, fx::SetChannelPan, 0},
                                  {0x2E, 0x00, fx::SetChannelPan, 128},
                                  {0x2E, 0x10, fx::SetChannelPan, 255},
                                  {0x2E, 0x11, 0, 0},
                                  {0x2E, 0xEF, 0, 0}};
    MmdSpec spec;
    spec.version = 1;
    // Bit 0x10 selects hexadecimal volumes. Without it the 0C 40 case would be read as decimal and
    // give 40 instead of 0x40.
    spec.flags = 0x30;   // hexadecimal volumes
    // The block has as many lines as there are cases, so row i holds case i and one load checks
    // the whole table. Adding a case needs no other change.
    spec.blocks = {{.tracks = 1, .lines = static_cast<int>(cases.size())}};
    for (std::size_t i = 0; i < cases.size(); ++i)
        spec.cells.push_back({.row = static_cast<int>(i), .command = cases[i].command, .param = cases[i].param});
    const auto run = test::runLoader(loadMmd, test::buildMmd(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Event& e = eventOf(run->module, 0, 0, static_cast<int>(i));
        EXPECT_EQ(e.effect, cases[i].effect) << std::hex << cases[i].command << " " << cases[i].param;
        EXPECT_EQ(e.param, cases[i].result) << std::hex << cases[i].command << " " << cases[i].param;
    }
}

// Unless the song says its volumes are hexadecimal, a volume command holds
// two decimal digits: 0C 32 is volume 32, not 50. MMD0's 4-bit C too.
TEST(MmdLoader, ReadsVolumeCommandsAsTheSongWritesThem) {
    // The last member is the volume the event must carry. Bit 0x10 of flags decides the reading:
    // with 0x00 or 0x20 the byte 0x32 would be 32, with 0x10 or 0x30 it is 50. Decimal 99 is
    // passed on as it is, above full volume, so the loader does not clamp here.
    struct Case {
        int version, flags, param, volume;
    };
    const Case cases[] = {{1, 0x20, 0x32, 32}, {1, 0x20, 0x64, 64}, {1, 0x20, 0x09, 9}, {1, 0x00, 0x99, 99},
                          {1, 0x30, 0x32, 0x32}, {1, 0x10, 0x40, 0x40}, {0, 0x20, 0x25, 25}, {0, 0x10, 0x25, 0x25}};
    for (const Case& c : cases) {
        MmdSpec spec;
        spec.version = c.version;
        spec.flags = c.flags;
        spec.cells = {{.row = 1, .command = 0x0C, .param = c.param}};
        const auto run = test::runLoader(loadMmd, test::buildMmd(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 0, 1), (Event{0, 0, 0, fx::SetVolume, static_cast<std::uint8_t>(c.volume), 0, 0}))
            << "version " << c.version << " flags " << c.flags << " param " << c.param;
    }
}

// The instrument extension decides whether a sample loops once its entries
// hold the flags byte; its larger entries keep the loop in bytes.
TEST(MmdLoader, InstrumentExtensionDecidesTheLoop) {
    // The same sample with different extension entries. In extFlags bit 0 turns the loop on and
    // bit 3 makes it ping-pong, which has no effect without bit 0.
    struct Case {
        std::string name;
        bool expansion;
        // The entry size decides what the loader may read: 4 bytes hold no flags, so the song
        // record's loop stands; 6 and 8 add the flags; 18 also hold the loop in bytes, which then
        // replaces the one in words.
        int entryBytes, extFlags;
        // Start and length in bytes: 50 and 30 give a loop from 50 to 80. They are unsigned
        // because HugeByteLoop needs values that do not fit an int; there both the start and the
        // end must come out as kIntMax / 2, with no overflow in their sum.
        std::uint32_t longStart, longLength;
        Sample expected;
    };
    // The song record loops words 4..14 (bytes 8..28) of a 100-byte sample.
    const Case cases[] = {
        {"NoExpansion", false, 4, 0, 0, 0, {"", 100, 8, 28, smp::Loop}},
        {"EntryWithoutFlags", true, 4, 0, 0, 0, {"", 100, 8, 28, smp::Loop}},
        {"FlagOff", true, 6, 0x00, 0, 0, {"", 100, 8, 28, 0}},
        {"FlagOn", true, 6, 0x01, 0, 0, {"", 100, 8, 28, smp::Loop}},
        {"PingPong", true, 8, 0x09, 0, 0, {"", 100, 8, 28, smp::Loop | smp::Bidi}},
        {"PingPongFlagWithoutLoop", true, 8, 0x08, 0, 0, {"", 100, 8, 28, 0}},
        {"ByteLoop", true, 18, 0x01, 50, 30, {"", 100, 50, 80, smp::Loop}},
        {"ByteLoopOff", true, 18, 0x00, 50, 30, {"", 100, 50, 80, 0}},
        {"HugeByteLoop", true, 18, 0x01, 0xFFFFFFF0u, 0xFFFFFFF0u, {"", 100, kIntMax / 2, kIntMax / 2, smp::Loop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmdSpec spec;
        spec.version = 1;
        spec.expansion = c.expansion;
        spec.extEntryBytes = c.entryBytes;
        MmdInstrument ins = sampled(100, 4, 10, 64, 0);
        ins.extFlags = c.extFlags;
        ins.longLoopStart = c.longStart;
        ins.longLoopLength = c.longLength;
        spec.instruments = {ins};
        const auto run = test::runLoader(loadMmd, test::buildMmd(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(run->module.samples[0], c.expected);
    }
}

// Classic tempos 1 to 10 are scaled by 33/6 and truncated, so 1 gives 5 and 10 gives 55; from 11
// on they are taken as they are, unlike the F command, which raises 0x0B to 33. In BPM mode the
// result is tempo * beat length / 4: 120 at length 8 gives 240, and 6 at length 1 gives 1.
struct TempoCase {
    std::string name;
    int tempo;
    int flags2;
    int expected;
    bool scaled;   // tick scaling (classic tempo)
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of a
// dump of its bytes.
void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

class MmdTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(MmdTempo, SetsTheInitialTempoAndTickScaling) {
    const TempoCase& c = GetParam();
    MmdSpec spec;
    spec.tempo = c.tempo;
    spec.flags2 = c.flags2;
    const auto run = test::runLoader(loadMmd, test::buildMmd(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.initialTempo, c.expected);
    EXPECT_EQ((run->options.flags & flags::TickScaling) != 0, c.scaled);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MmdTempo,
    ::testing::Values(TempoCase{"Classic1", 1, 0, 5, true}, TempoCase{"Classic2", 2, 0, 11, true},
                      TempoCase{"Classic6", 6, 0, 33, true}, TempoCase{"Classic10", 10, 0, 55, true},
                      TempoCase{"Classic11", 11, 0, 11, true}, TempoCase{"Classic125", 125, 0, 125, true},
                      TempoCase{"BpmBeat4", 125, 0x23, 125, false}, TempoCase{"BpmBeat8", 120, 0x27, 240, false},
                      TempoCase{"BpmBeat1", 6, 0x20, 1, false}),
    test::NameField{});

// The slots cover each kind of line: sample, synthetic, empty, unsupported and hybrid. The empty
// one, slot 2, is counted in the total of 5 but gets no line, so the numbers go from 1 to 3.
TEST(MmdLoader, ReportsTheSongAndItsInstruments) {
    MmdSpec spec;
    spec.version = 1;
    spec.songName = "report";
    spec.transpose = -1;
    spec.flags2 = 0x23;
    spec.blocks = {{.tracks = 1, .lines = 4}, {.tracks = 1, .lines = 4}};
    MmdInstrument smp = sampled(0x123, 1, 2, 0x30, 2);
    smp.finetune = -1;
    smp.name = "lead";
    MmdInstrument syn = synthetic(2);
    syn.name = "synth";
    MmdInstrument other = sampled(4, 0, 0, 1, 0);
    other.type = 7;
    MmdInstrument hyb = hybrid();
    hyb.name = "hybrid";
    spec.instruments = {smp, syn, emptySlot(), other, hyb};
    const auto run = test::runLoader(loadMmd, test::buildMmd(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Lengths, loops, volumes and transposes are printed in hexadecimal: the hybrid's 40 bytes are
    // 00028 and its volume of 40 is 28. Its transpose of -3 shows as fffffffd because a negative
    // int is printed as unsigned hex. The synthetic instrument shows the file's transpose of 2,
    // not the -22 that ends up in its sub-instruments.
    EXPECT_EQ(err,
              "Module title   : report\n"
              "Module type    : MMD1 (MED)\n"
              "Module length  : 1 patterns\n"
              "BPM mode       : on (length = 4)\n"
              "Song transpose : -1 semitones\n"
              "Stored patterns: 2 ..\n"
              "Instruments    : 5 \n"
              "     Instrument name                          Typ Len   LBeg  LEnd  Vl Xp Ft\n"
              "[ 0] lead                                     SMP 00123 00002 00006 30 02 -1 .\n"
              "[ 1] synth                                    SYN VS:02 WS:03 WF:02 32 02 +0 .\n"
              "[ 3]                                          EXT (unsupported)\n"
              "[ 4] hybrid                                   HYB 00028 00004 00014 28 fffffffd +0 .\n");
}

TEST(MmdLoader, ReportsNothingAtVerbosityZero) {
    const auto run = test::runLoader(loadMmd, test::buildMmd(MmdSpec{}), 0);
    EXPECT_EQ(run->reportText(), "");
    EXPECT_EQ(run->result, ld::Loaded);
}

// ---- files that are not OctaMED modules, or whose offsets lie ----

TEST(MmdLoader, LeavesOtherFilesToTheNextLoader) {
    // A wrong digit, a letter for the digit, another family of ids and an id cut short.
    for (const std::string id : {"MMD4", "MMDx", "MED0", "MM"}) {
        // The 2000 zero bytes after the id make the file long enough for a header, so the refusal
        // rests on the id and not on the size.
        test::ByteWriter w;
        w.raw(id).fill(2000);
        EXPECT_EQ(test::runLoader(loadMmd, w.take())->result, ld::NotThisFormat) << id;
    }
}

// damage edits the file in place and gets the positions of its structures, so a case can aim at
// one pointer without knowing how the writer lays out the file.
struct DamageCase {
    std::string name;
    std::function<void(Bytes&, const test::MmdLayout&)> damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Appends the bytes and then `zeros` zero bytes.
void append(Bytes& b, const Bytes& bytes, std::size_t zeros) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    b.insert(b.end(), zeros, 0);
}

// The order matters to the damage cases: instrument 1 must be the synthetic one and instrument 2
// the hybrid, since they patch offsets inside those headers, and there must be two blocks for the
// second block pointer to exist.
MmdSpec damageFixture(int version) {
    MmdSpec spec;
    spec.version = version;
    spec.blocks = {{.tracks = 2, .lines = 8}, {.tracks = 4, .lines = 8}};
    spec.orders = {0, 1};
    spec.instruments = {sampled(64, 0, 32, 64, 0), synthetic(2), hybrid()};
    if (version >= 2) {
        // Two sections, with an entry that is no block, a jump forward and one back.
        spec.playSequences = {{{0, 0x8000, 1}, {{.entry = 1, .command = 2, .target = 2}}},
                              {{1, 0x8000, 0, 0}, {{.entry = 3, .command = 2, .target = 0}}}};
        spec.sections = {0, 1};
    }
    return spec;
}

class MmdDamage : public ::testing::TestWithParam<DamageCase> {};

// Runs each case on version 1 and version 2, whose song records differ. The result must be Damaged
// and not NotThisFormat: the id is intact, so the file is an OctaMED module that cannot be read.
TEST_P(MmdDamage, RejectsAStructureOutsideTheFile) {
    for (int version : {1, 2}) {
        Bytes bytes = test::buildMmd(damageFixture(version));
        // Taken before the damage: the layout is found by following the file's own pointers, which
        // the next call breaks.
        const test::MmdLayout layout = test::mmdLayout(bytes);
        GetParam().damage(bytes, layout);
        EXPECT_EQ(test::runLoader(loadMmd, bytes)->result, ld::Damaged) << "version " << version;
    }
}

// So close to the top of the 32-bit range that adding 16 or more in 32 bits wraps round to a small
// number. A bounds check on offset + size done in that width would let it through.
constexpr std::uint32_t kFar = 0xFFFFFFF0;

// In the file header the song offset is at 8, the block array at 16 and the instrument array at
// 24. A synthetic header has its waveform offsets from byte 278, four bytes each, and a hybrid's
// first one leads to its sample. TooManyTracks turns the block's track count into 256. In the last
// case the instrument array starts 8 bytes before the end, which is room for two of the fixture's
// three pointers.
INSTANTIATE_TEST_SUITE_P(
    Offsets, MmdDamage,
    ::testing::Values(
        DamageCase{"HeaderCut", [](Bytes& b, const test::MmdLayout&) { b.resize(20); }},
        DamageCase{"SongOutside", [](Bytes& b, const test::MmdLayout&) { put32(b, 8, kFar); }},
        DamageCase{"SongCut", [](Bytes& b, const test::MmdLayout&) { put32(b, 8, static_cast<std::uint32_t>(b.size() - 100)); }},
        DamageCase{"BlockArrayOutside", [](Bytes& b, const test::MmdLayout&) { put32(b, 16, kFar); }},
        DamageCase{"BlockOutside", [](Bytes& b, const test::MmdLayout& l) { put32(b, l.blockArray + 4, kFar); }},
        DamageCase{"BlockEventsPastTheEnd",
                   [](Bytes& b, const test::MmdLayout& l) {
                       // A block of 2 tracks and 8 lines at the end of the file, with 20 bytes of its 64.
                       put32(b, l.blockArray, static_cast<std::uint32_t>(b.size()));
                       // The header says 2 tracks and a last line of 7, so 8 lines; at 4 bytes per
                       // event that asks for 2 * 8 * 4 = 64 bytes.
                       append(b, {0, 2, 0, 7, 0, 0, 0, 0}, 20);
                   }},
        DamageCase{"TooManyTracks", [](Bytes& b, const test::MmdLayout& l) { b.at(l.blocks[0]) = 1; b.at(l.blocks[0] + 1) = 0; }},
        DamageCase{"InstrumentArrayOutside", [](Bytes& b, const test::MmdLayout&) { put32(b, 24, kFar); }},
        DamageCase{"InstrumentOutside", [](Bytes& b, const test::MmdLayout& l) { put32(b, l.instrumentArray + 4, kFar); }},
        DamageCase{"SynthHeaderCut",
                   [](Bytes& b, const test::MmdLayout& l) {
                       // A synthetic instrument at the end of the file, with 300 bytes of its 534-byte header.
                       put32(b, l.instrumentArray + 4, static_cast<std::uint32_t>(b.size()));
                       // The two 0xFF bytes are type -1, which sends the loader down the synthetic
                       // path; with these six bytes the 294 zeros make up the 300.
                       append(b, {0, 0, 0, 0, 0xFF, 0xFF}, 294);
                   }},
        DamageCase{"WaveformOutside", [](Bytes& b, const test::MmdLayout& l) { put32(b, l.instruments[1] + 278 + 4, kFar); }},
        DamageCase{"HybridSampleOutside", [](Bytes& b, const test::MmdLayout& l) { put32(b, l.instruments[2] + 278, kFar); }},
        DamageCase{"MoreInstrumentsThanTheArray",
                   [](Bytes& b, const test::MmdLayout& l) { put32(b, 24, static_cast<std::uint32_t>(b.size() - 8)); (void)l; }}),
    test::NameField{});

// First the table of sequences lies outside the file, then the table is sound but a sequence it
// names is cut short, so both levels of pointer are checked.
TEST(MmdLoader, LaterVersionsRejectAPlaySequenceOutsideTheFile) {
    Bytes table = test::buildMmd(damageFixture(3));
    const auto layout = test::mmdLayout(table);
    put32(table, layout.song + 508, kFar);
    EXPECT_EQ(test::runLoader(loadMmd, table)->result, ld::Damaged);
    // A play sequence at the end of the file whose 200 entries run past it.
    Bytes entries = test::buildMmd(damageFixture(3));
    // Reads the big-endian table offset back out of the song record. The table's first entry is
    // the offset of sequence 0, which is redirected below to the sequence added at the end.
    const std::size_t tableAt = (std::size_t{entries[layout.song + 508]} << 24 | std::size_t{entries[layout.song + 509]} << 16 |
                                 std::size_t{entries[layout.song + 510]} << 8 | entries[layout.song + 511]);
    const auto appended = static_cast<std::uint32_t>(entries.size());
    test::ByteWriter tail;
    // After the 32-byte name and 8 more bytes comes a count of 200 entries. They are 16-bit, so
    // 400 bytes are needed, and 10 follow.
    tail.text("cut", 32).fill(8).u16be(200).fill(10);
    entries.insert(entries.end(), tail.bytes().begin(), tail.bytes().end());
    put32(entries, tableAt, appended);
    EXPECT_EQ(test::runLoader(loadMmd, entries)->result, ld::Damaged);
}

// Unlike a bad play sequence, a bad track-volume table does not reject the file: volumes that
// cannot be read stay at 64. An order list that is too long is likewise cut at kOrderListLength
// rather than refused.
TEST(MmdLoader, LaterVersionsBoundThePlaySequenceAndTrackVolumes) {
    MmdSpec spec = laterVersion(2);
    spec.orders.assign(kOrderListLength + 40, 1);
    spec.trackVolumes = {};
    Bytes bytes = test::buildMmd(spec);
    auto run = test::runLoader(loadMmd, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.songLength, kOrderListLength);
    EXPECT_EQ(run->module.orders[kOrderListLength - 1], 1);
    // No table: full volume.
    EXPECT_EQ(run->module.channels[0].volume, 64);

    // A table outside the file, or one running past its end, is read as far as it lies in it.
    spec.orders = {0};
    spec.trackVolumes = {20};
    bytes = test::buildMmd(spec);
    const auto layout = test::mmdLayout(bytes);
    put32(bytes, layout.song + 516, kFar);
    run = test::runLoader(loadMmd, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.channels[0].volume, 64);
    // The table now starts on the last byte of the file. The lines below store 33 there and set
    // the track count to 2 as a big-endian word, so channel 0 gets 33, while channel 1's volume
    // would lie past the end and stays at full.
    put32(bytes, layout.song + 516, static_cast<std::uint32_t>(bytes.size() - 1));
    bytes.back() = 33;
    bytes[layout.song + 520] = 0;
    bytes[layout.song + 521] = 2;
    run = test::runLoader(loadMmd, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.channels[0].volume, 33);
    EXPECT_EQ(run->module.channels[1].volume, 64);
}

TEST(MmdLoader, CutsSampleDataAtTheEndOfTheFileAndSkipsLostExpansionData) {
    MmdSpec spec;
    spec.version = 1;
    // Without expansion data the sample ends the file, so the 150 bytes cut off below all come
    // from it and 400 - 150 = 250 are left.
    spec.expansion = false;
    MmdInstrument last = sampled(400, 0, 0, 64, 0);
    spec.instruments = {last};
    Bytes bytes = test::buildMmd(spec);
    bytes.resize(bytes.size() - 150);
    const auto run = test::runLoader(loadMmd, bytes, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    // Both the sample entry and the patch must have the shortened length; were the entry to keep
    // 400, the two would disagree on where the sound ends.
    EXPECT_EQ(run->module.samples[0].length, 250);
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->length, 250);

    // Names and finetunes whose tables lie outside the file are left out.
    MmdSpec named;
    named.instruments = {sampled(10, 0, 0, 64, 0)};
    named.instruments[0].name = "gone";
    named.instruments[0].finetune = 5;
    Bytes lost = test::buildMmd(named);
    const auto layout = test::mmdLayout(lost);
    // The three offsets in the expansion record lead to the instrument extension, which holds the
    // finetune, the instrument names and the song name. Losing them costs the module those values
    // but not the load.
    put32(lost, layout.expansion + 4, kFar);
    put32(lost, layout.expansion + 20, kFar);
    put32(lost, layout.expansion + 44, kFar);
    const auto lostRun = test::runLoader(loadMmd, lost);
    ASSERT_EQ(lostRun->result, ld::Loaded);
    EXPECT_EQ(lostRun->module.instruments[0].name, "");
    EXPECT_EQ(lostRun->module.instruments[0].subInstruments[0].finetune, 0);
    EXPECT_EQ(lostRun->options.moduleName, "");
}

// Two counts larger than the tables they belong to: 400 orders against a 256-byte sequence and 100
// waveforms against 64 offsets. Both are cut to the table's size and the file still loads.
TEST(MmdLoader, BoundsCountsThatPassTheFormatsLimits) {
    MmdSpec spec;
    spec.version = 0;
    spec.orders = {0, 0, 0};
    spec.songLength = 400;   // longer than the 256-byte play sequence
    MmdInstrument wide = synthetic(2);
    wide.waveformCount = 100;   // the header has room for 64 offsets
    spec.instruments = {wide};
    Bytes bytes = test::buildMmd(spec);
    // Point the 62 unused waveform offsets at waveform 0 so that they lie in the file.
    const auto layout = test::mmdLayout(bytes);
    // Starts at 2 because the fixture has two real waveforms. If the remaining offsets pointed
    // outside the file the load would fail as Damaged and say nothing about the count. The
    // byte-by-byte copy keeps the offset big-endian.
    for (int j = 2; j < 64; ++j)
        for (int k = 0; k < 4; ++k) bytes.at(layout.instruments[0] + 278 + 4 * j + k) = bytes.at(layout.instruments[0] + 278 + k);
    const auto run = test::runLoader(loadMmd, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.songLength, 256);
    EXPECT_EQ(run->module.instruments[0].subInstrumentCount, 64);
    // Waveforms sharing one offset are not merged: each of the 64 sub-instruments gets a sample of
    // its own.
    EXPECT_EQ(run->module.header.sampleCount, 64);
}

// Every version's fixture cut, flipped and overwritten throughout: the
// loader answers with a result code, and reads only what lies in the file
// (the sanitizer build checks that).
TEST(MmdLoader, DamagedFilesLoadOrFailCleanly) {
    for (int version = 0; version <= 3; ++version) {
        // The damage fixture is used because it has plain, synthetic and hybrid instruments, and
        // from version 2 on also sections and jumps, so a changed byte can hit most of the
        // loader's paths.
        const Bytes original = test::buildMmd(damageFixture(version));
        test::MutationPlan plan;
        plan.sparseHeader = original.size();
        int mutants = 0;
        test::forEachMutation(original, plan, [&](const std::string& label, const Bytes& damaged) {
            ++mutants;
            const int result = test::runLoader(loadMmd, damaged)->result;
            // No particular result is asked for, since a changed byte may fall in sample data and
            // do no harm, break a pointer or spoil the id. The three codes listed are the ones
            // allowed.
            EXPECT_TRUE(result == ld::Loaded || result == ld::Damaged || result == ld::NotThisFormat)
                << "version " << version << ", " << label << ": " << result;
        });
        // Guards the test itself: if the plan produced few or no mutants, the callback would
        // hardly run and the test would pass without checking much.
        EXPECT_GT(mutants, 1000);
    }
}

}  // namespace
}  // namespace trv
