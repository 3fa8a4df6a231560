// Digitrakker (MDL) modules built as files and loaded: both generations of
// the chunk layout field by field, the shared byte-coded tracks, the effect
// table of each column, the two sample packings from hand-built bit
// streams, the load report, chunks out of order or damaged, and an
// envelope heard on the voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/pc/mdl_samples.h"
#include "formats/pc/mdl_tracks.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/loaded_player.h"
#include "support/mdl_writer.h"
#include "support/damage_sweep.h"
#include "support/module_events.h"
#include "support/mutations.h"
#include "support/player_harness.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::MdlEnvelope;
using test::MdlInstrument;
using test::MdlPattern;
using test::MdlSample;
using test::MdlSpec;
using test::MdlTrackCode;
using Data = test::MdlTrackCode::Data;

using test::eventOf;

// Bytes that differ by position: multiples of step, wrapping at 256. ramp(16, 33) reaches 231 at
// index 7 and goes on with 8, as 264 does not fit a byte.
Bytes ramp(int n, int step = 7) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(i * step));
    return b;
}

// The full module of the later layout that several tests start from, each changing its own copy.
// Numbers and positions differ, so a lookup by the wrong one shows: instrument 5 is at position 0
// and 2 at position 1, sample 3 at 0 and 7 at 1. A change here moves the expected values of the
// field and report tests below.
MdlSpec laterSpec() {
    MdlSpec spec;
    spec.title = "digi song";
    spec.composer = "someone";
    spec.orders = {0, 1, 0};
    spec.restart = 1;
    spec.speed = 4;
    spec.tempo = 140;
    // The low seven bits are the pan, doubled on loading, so 0x7F becomes 254. 0x80 marks an
    // unused channel and ends the list at 4 channels; the 0x10 behind it is not counted.
    spec.channelSettings = {0x20, 0x60, 0x00, 0x7F, 0x80, 0x10};
    // Patterns name one track per channel. With 4 channels the first list is one short, and the
    // second is one too long and names track 700, which does not exist.
    spec.patterns = {MdlPattern{.lastRow = 63, .name = "first", .tracks = {1, 2, 1}},
                     MdlPattern{.lastRow = 31, .name = "second", .tracks = {3, 1, 700, 3, 2}}};
    // Row 0 has data, 1 and 2 are skipped, 3 has data, 4 and 5 repeat it, 6 copies row 0 and 7 has
    // data. An effects byte holds the first column's code in its low nibble and the second's in
    // its high nibble, so 0xA5 is code 5 with param1 and code 10 with param2.
    MdlTrackCode t1;
    t1.data({.note = 49, .instrument = 5, .volume = 0x80})
        .skip(2)
        .data({.instrument = 2, .effects = 0xA5, .param1 = 0x47, .param2 = 0x20})
        .repeat(2)
        .copy(0)
        .data({.instrument = 9});
    // The note lands on row 64, so this track needs 65 rows and is given 128. The next one stops
    // after row 63 and gets by with 64.
    MdlTrackCode t2;
    t2.skip(64).data({.note = 1});
    MdlTrackCode t3;
    t3.skip(64);
    spec.tracks = {t1, t2, t3};

    MdlInstrument lead{.number = 5, .name = "lead"};
    // An envelope byte packs three things: the low bits are the envelope's index, 0x40 says that
    // the volume or pan beside it counts, and 0x80 switches the envelope on. 0xC1 is therefore
    // envelope 1 with the volume of 200 in force.
    lead.samples = {{.sampleNumber = 7, .volume = 200, .volumeEnvelope = 0xC1, .pan = 32, .panEnvelope = 0xC2,
                     .fadeout = 0x200, .vibratoRate = 1, .vibratoDepth = 2, .vibratoSweep = 3, .vibratoWaveform = 4},
                    {.sampleNumber = 3, .volume = 100, .volumeEnvelope = 0x00, .pan = 10, .panEnvelope = 0x00}};
    MdlInstrument bass{.number = 2, .name = "bass"};
    bass.samples = {{.sampleNumber = 3, .volume = 90, .volumeEnvelope = 0x40, .pan = 0, .panEnvelope = 0xC0}};
    // Repeats number 5. A lookup by number finds the first holder, so events that name 5 still go
    // to "lead".
    MdlInstrument dup{.number = 5, .name = "dup"};
    spec.instruments = {lead, bass, dup};

    // Flag 0x01 means 16-bit and 0x02 a two-way loop. The next two bits give the packing: 0x04 for
    // the 8-bit form, 0x08 for the 16-bit form, and both together for a sample listed without
    // data, which is why "silent" states its length.
    spec.samples = {MdlSample{.number = 3, .name = "raw", .rate = 8363, .data = ramp(20), .loopStart = 4, .loopLength = 10},
                    MdlSample{.number = 7, .name = "wide", .rate = 16726, .data = ramp(16, 33), .flags = 0x01 | 0x02 | 0x08},
                    MdlSample{.number = 9, .name = "silent", .flags = 0x0C, .length = 100},
                    MdlSample{.number = 4, .name = "packed", .rate = 8000, .data = ramp(30, 13), .flags = 0x04}};
    // Ticks are steps from the point before, so these points fall on ticks 4 and 8. In the sustain
    // byte the low nibble is the position, 0x10 turns the sustain on and 0x20 the loop. In the
    // loop byte the low nibble is the start and the high nibble the end; here 0 and 2 are loaded
    // although the loop is off.
    MdlEnvelope steps{.number = 1, .points = {{4, 64}, {4, 32}}, .sustain = 0x11, .loop = 0x20};
    spec.volumeEnvelopes = {MdlEnvelope{}, steps};
    // The steps add up to 1 + 2 + ... + 15 = 120, the tick of the last point, whose value is 2 x
    // 15 = 30.
    MdlEnvelope full{.number = 2, .sustain = 0x20, .loop = 0x31};
    for (int l = 1; l <= 15; ++l) full.points.push_back({l, 2 * l});
    spec.panEnvelopes = {MdlEnvelope{}, MdlEnvelope{}, full};
    return spec;
}

// Takes laterSpec through the loader and compares one part after another: options, channels,
// patterns, tracks, instruments, samples, and last the patches, for which keepPatches is set.
TEST(MdlLoader, LaterLayoutFieldByField) {
    const auto run = test::runLoader(loadMdl, test::buildMdl(laterSpec()), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    const ModuleHeader& h = m.header;
    EXPECT_EQ(run->options.moduleType, "DMDL 1.1");
    EXPECT_EQ(run->options.moduleName, "digi song");
    EXPECT_EQ(run->options.maxVolume, 255);
    EXPECT_EQ(run->options.c4Rate, 8363);
    EXPECT_TRUE(run->options.flags & flags::S3mParameters);
    EXPECT_EQ(h.songLength, 3);
    EXPECT_EQ(h.restartPosition, 1);
    EXPECT_EQ(h.initialSpeed, 4);
    EXPECT_EQ(h.initialTempo, 140);
    EXPECT_EQ(h.channelCount, 4);   // the list ends at the first unused channel
    EXPECT_EQ(m.channels[0].pan, 64);
    EXPECT_EQ(m.channels[1].pan, 192);
    EXPECT_EQ(m.channels[2].pan, 0);
    EXPECT_EQ(m.channels[3].pan, 254);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{0, 1, 0}));

    EXPECT_EQ(h.patternCount, 2);
    EXPECT_EQ(h.trackCount, 8);   // pattern count x channel count is more than the 3 + 1 stored
    ASSERT_EQ(m.tracks.size(), 8u);
    EXPECT_EQ(m.patterns[0].rows, 64);
    EXPECT_EQ(m.patterns[1].rows, 32);
    // A missing entry plays the empty track, one past the channels is not
    // kept, and an unknown track number becomes the empty track.
    EXPECT_EQ(m.patterns[0].trackIndex, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{3, 1, 0, 3}));
    EXPECT_EQ(m.tracks[0].rows, 256);
    EXPECT_EQ(m.tracks[1].rows, 64);
    EXPECT_EQ(m.tracks[2].rows, 128);   // its code ends at row 65
    EXPECT_EQ(m.tracks[3].rows, 64);    // ... and this one at row 64

    // Instrument numbers became positions (5 is the first instrument,
    // 2 the second); 9 names none and stays.
    const Track& t1 = m.tracks[1];
    // Instrument positions in events count from 1, because 0 means no instrument. The sampleIndex
    // values further down count from 0.
    const Event first{49, 1, 0x80, 0, 0, 0, 0};
    const Event slide{0, 2, 0, fx::Arpeggio, 0x47, fx::VolumeSlide, 0x20};
    EXPECT_EQ(t1.events[0], first);
    EXPECT_EQ(t1.events[1], Event{});
    EXPECT_EQ(t1.events[2], Event{});
    EXPECT_EQ(t1.events[3], slide);
    EXPECT_EQ(t1.events[4], slide);
    EXPECT_EQ(t1.events[5], slide);
    EXPECT_EQ(t1.events[6], first);
    EXPECT_EQ(t1.events[7], (Event{0, 9, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t1.events[8], Event{});
    EXPECT_EQ(m.tracks[2].events[64], (Event{1, 0, 0, 0, 0, 0, 0}));

    ASSERT_EQ(h.instrumentCount, 3);
    const Instrument& lead = m.instruments[0];
    EXPECT_EQ(lead.name, "lead");
    EXPECT_EQ(lead.fadeout, 0x200);
    ASSERT_EQ(lead.subInstrumentCount, 2);
    const SubInstrument& s0 = lead.subInstruments[0];
    EXPECT_EQ(s0.sampleIndex, 1);   // sample number 7 is at position 1
    EXPECT_EQ(s0.volume, 200);
    EXPECT_EQ(s0.pan, 64);
    // 16726 Hz is twice 8363, one octave, so 12 semitones with nothing left over for the finetune.
    EXPECT_EQ(s0.transpose, 12);
    EXPECT_EQ(s0.finetune, 0);
    EXPECT_EQ(s0.vibratoRate, 1);
    EXPECT_EQ(s0.vibratoDepth, 2);
    EXPECT_EQ(s0.vibratoSweep, 3);
    EXPECT_EQ(s0.vibratoWaveform, 4);
    const SubInstrument& s1 = lead.subInstruments[1];
    EXPECT_EQ(s1.sampleIndex, 0);
    EXPECT_EQ(s1.volume, 255);   // bit 6 clear: full volume, whatever the byte
    // Pan follows the same rule as volume: with bit 6 clear the stored 10 is dropped, here for the
    // centre.
    EXPECT_EQ(s1.pan, 128);
    EXPECT_EQ(lead.keyMap, KeyMap{});   // every note plays the first sample

    // Volume envelope 1: steps 4, 4, then 0 give three points from (0, 0).
    EXPECT_EQ(lead.volumeEnvelope, (Envelope{env::On | env::Sustain, 3, 1, 0, 0, 2}));
    EXPECT_EQ(lead.volumePoints, (std::vector<EnvelopePoint>{{0, 0}, {4, 64}, {8, 32}}));
    // Pan envelope 2: fifteen steps, sixteen points.
    EXPECT_EQ(lead.panEnvelope, (Envelope{env::On | env::Loop, 16, 0, 0, 1, 3}));
    ASSERT_EQ(lead.panPoints.size(), 16u);
    EXPECT_EQ(lead.panPoints[15], (EnvelopePoint{120, 30}));

    const Instrument& bass = m.instruments[1];
    EXPECT_EQ(bass.subInstruments.at(0).volume, 90);
    EXPECT_EQ(bass.subInstruments.at(0).sampleIndex, 0);
    EXPECT_EQ(bass.panEnvelope.flags, 0);   // envelope index 0 is never taken
    EXPECT_EQ(bass.volumeEnvelope.flags, 0);
    // The second instrument with number 5 has no sample records but still takes its place in the
    // table.
    EXPECT_EQ(m.instruments[2].subInstrumentCount, 0);

    ASSERT_EQ(h.sampleCount, 4);
    // The module keeps a loop end, 4 + 10 = 14, where the file has a loop length. The next sample
    // has no loop range and goes without the Loop flag, though its Bidi flag still comes through.
    EXPECT_EQ(m.samples[0], (Sample{"", 20, 4, 14, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"", 16, 0, 0, smp::Bits16 | smp::Bidi}));
    EXPECT_EQ(m.samples[2], (Sample{"", 100, 0, 0, 0}));
    EXPECT_EQ(m.instruments[0].subInstruments[0].sampleIndex, 1);

    const MdlSpec spec = laterSpec();
    // These were stored raw, packed as 16-bit and packed as 8-bit, and must come back as the bytes
    // they were made from. The comparison covers the sample's own size and leaves out what the
    // patch buffer holds beyond it.
    for (int k : {0, 1, 3}) {
        SCOPED_TRACE(k);
        const Patch* p = run->drivers.patch(k);
        ASSERT_NE(p, nullptr);
        const Bytes& want = spec.samples[static_cast<std::size_t>(k)].data;
        EXPECT_EQ(Bytes(p->data.begin(), p->data.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    }
    ASSERT_NE(run->drivers.patch(2), nullptr);   // stored without data: silent
    EXPECT_EQ(run->drivers.patch(2)->length, 100);
    EXPECT_EQ(std::count(run->drivers.patch(2)->data.begin(), run->drivers.patch(2)->data.end(), 0),
              static_cast<long>(run->drivers.patch(2)->data.size()));
}

// In the earlier layout a sample doubles as an instrument with one sub-instrument, and the volume
// belongs to the sample record. Events name samples by number: 4 is first in the file, so it
// becomes instrument 1, and 2 is second and stays 2. The pattern lists three tracks for two
// channels and the third is dropped. Version byte 0x0A prints as 0.10, its nibbles 0 and 10 in
// decimal.
TEST(MdlLoader, EarlierLayoutSamplesAreInstruments) {
    MdlSpec spec;
    spec.version = 0x0A;
    spec.channelSettings = {0x40, 0x40};
    spec.patterns = {MdlPattern{.tracks = {2, 1, 5}}};
    MdlTrackCode a;
    a.data({.note = 30, .instrument = 2}).data({.note = 31, .instrument = 4});
    MdlTrackCode b;
    b.data({.note = 40, .instrument = 4, .effects = 0x0F, .param1 = 0x30});
    spec.tracks = {a, b};
    spec.samples = {MdlSample{.number = 4, .name = "four", .rate = 8363, .data = ramp(10), .volume = 33},
                    MdlSample{.number = 2, .name = "two", .rate = 16726, .data = ramp(12), .volume = 200, .flags = 0x04}};
    spec.order = {"IN", "PA", "TR", "II", "IS", "SA"};
    const auto run = test::runLoader(loadMdl, test::buildMdl(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(run->options.moduleType, "DMDL 0.10");
    EXPECT_EQ(m.header.channelCount, 2);
    EXPECT_EQ(m.patterns[0].rows, 64);
    EXPECT_EQ(m.patterns[0].trackIndex, (std::vector<int>{2, 1}));
    EXPECT_EQ(eventOf(m, 0, 1, 0), (Event{30, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 1), (Event{31, 1, 0, 0, 0, 0, 0}));
    // Channel 0 plays track 2, the one built as b. Code 15 sets a speed, and 0x30 is too large for
    // SpeedTempo, which would take it for a tempo.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{40, 1, 0, fx::SetSpeedS3m, 0x30, 0, 0}));

    ASSERT_EQ(m.header.instrumentCount, 2);
    ASSERT_EQ(m.header.sampleCount, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Instrument& ins = m.instruments[static_cast<std::size_t>(k)];
        EXPECT_EQ(ins.name, "");   // the name is only reported
        ASSERT_EQ(ins.subInstrumentCount, 1);
        EXPECT_EQ(ins.subInstruments[0].sampleIndex, k);
        EXPECT_EQ(ins.subInstruments[0].pan, 128);
        EXPECT_EQ(ins.volumeEnvelope.flags, 0);
    }
    EXPECT_EQ(m.instruments[0].subInstruments[0].volume, 33);
    EXPECT_EQ(m.instruments[1].subInstruments[0].volume, 200);
    EXPECT_EQ(m.instruments[1].subInstruments[0].transpose, 12);
    ASSERT_NE(run->drivers.patch(1), nullptr);
    // Index 11 is the last of the 12 bytes, so the packed stream was decoded to its end.
    EXPECT_EQ(run->drivers.patch(1)->data[11], ramp(12)[11]);
}

// One row of the effect table: what a column stores, and the command and parameter the player
// should get. An effect of 0 with parameter 0 means that the code is dropped.
struct EffectCase {
    int column;   // 0 first, 1 second
    int code, param;
    std::uint8_t effect, expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing case. Without it the struct would be printed as raw bytes.
void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << "column " << c.column << " code " << c.code << " param " << std::hex << c.param;
}

class MdlEffectTable : public ::testing::TestWithParam<EffectCase> {};

// Wraps the case in a track with a single data operation, so that splitting the effects byte is
// tested along with the table. The first column's code goes in the low nibble with param1, the
// second's four bits higher with param2. The other column is left with code 0 and parameter 0, and
// comparing the whole event shows that this does not turn into an arpeggio.
TEST_P(MdlEffectTable, TranslatesTheColumn) {
    const EffectCase& c = GetParam();
    MdlTrackCode code;
    if (c.column == 0) code.data({.effects = c.code, .param1 = c.param});
    else code.data({.effects = c.code << 4, .param2 = c.param});
    const Track t = mdl::decodeTrack(code.bytes());
    const Event& e = t.events[0];
    if (c.column == 0) EXPECT_EQ(e, (Event{0, 0, 0, c.effect, c.expected, 0, 0}));
    else EXPECT_EQ(e, (Event{0, 0, 0, 0, 0, c.effect, c.expected}));
}

// Codes 1 to 5 mean different things in the two columns. Code 14 is split again by the high nibble
// of its parameter: 0x15 slides the pan with its 5 in the high nibble, 0x25 with the 5 in the low
// one, and 0x93 passes through as Extended. Global volume is divided by 4, 0x80 to 0x20, and 0xFF,
// which would be 63.75, comes out as 64.
INSTANTIATE_TEST_SUITE_P(
    Columns, MdlEffectTable,
    ::testing::Values(
        EffectCase{0, 0, 0x12, fx::Arpeggio, 0x12}, EffectCase{0, 1, 5, fx::PortaUp, 5}, EffectCase{0, 2, 5, fx::PortaDown, 5},
        EffectCase{0, 3, 0x20, fx::TonePorta, 0x20}, EffectCase{0, 4, 0x44, fx::Vibrato, 0x44},
        EffectCase{0, 5, 0x37, fx::Arpeggio, 0x37}, EffectCase{0, 6, 9, 0, 0},
        // A tempo never reads as a speed: what is below the slowest tempo becomes it.
        EffectCase{0, 7, 0x10, fx::SpeedTempo, 0x21}, EffectCase{0, 7, 0x20, fx::SpeedTempo, 0x21},
        EffectCase{0, 7, 0x90, fx::SpeedTempo, 0x90}, EffectCase{0, 8, 0x80, fx::SetNotePan, 0x80},
        EffectCase{0, 9, 3, 0, 0}, EffectCase{0, 10, 0x12, 0, 0}, EffectCase{0, 11, 2, fx::PositionJump, 2},
        // Set global volume, 0..255 in the file, 0..64 in the player.
        EffectCase{0, 12, 0x80, fx::SetGlobalVolume, 0x20}, EffectCase{0, 12, 0xFF, fx::SetGlobalVolume, 0x40}, EffectCase{0, 13, 0x10, fx::PatternBreak, 0x10},
        EffectCase{0, 14, 0x05, 0, 0}, EffectCase{0, 14, 0x15, fx::PanSlide, 0x50}, EffectCase{0, 14, 0x25, fx::PanSlide, 0x05},
        EffectCase{0, 14, 0x35, 0, 0}, EffectCase{0, 14, 0x85, 0, 0}, EffectCase{0, 14, 0x93, fx::Extended, 0x93},
        EffectCase{0, 14, 0xC2, fx::Extended, 0xC2}, EffectCase{0, 15, 0x30, fx::SetSpeedS3m, 0x30},
        EffectCase{0, 15, 0x1F, fx::SpeedTempo, 0x1F}, EffectCase{0, 15, 0x06, fx::SpeedTempo, 0x06},
        EffectCase{1, 0, 5, fx::Arpeggio, 5},
        // The second column starts with the volume slides: up, down, by a
        // byte a tick (held to the player's nibble) or once from 0xF0 on.
        EffectCase{1, 1, 3, fx::VolumeSlide, 0x30}, EffectCase{1, 2, 0x0C, fx::VolumeSlide, 0x0C},
        EffectCase{1, 1, 0x40, fx::VolumeSlide, 0xF0}, EffectCase{1, 2, 0x40, fx::VolumeSlide, 0x0F},
        EffectCase{1, 1, 0xF3, fx::Extended, 0xA3}, EffectCase{1, 2, 0xF4, fx::Extended, 0xB4},
        EffectCase{1, 3, 0x12, fx::MultiRetrigger, 0x12}, EffectCase{1, 4, 0x44, fx::Tremolo, 0x44},
        EffectCase{1, 5, 0x23, fx::Tremor, 0x23}, EffectCase{1, 6, 0x23, 0, 0}, EffectCase{1, 7, 0x10, fx::SpeedTempo, 0x21},
        EffectCase{1, 8, 0x40, fx::SetNotePan, 0x40}, EffectCase{1, 9, 0x40, 0, 0},
        EffectCase{1, 10, 0x20, fx::VolumeSlide, 0x20}, EffectCase{1, 12, 0x20, fx::SetGlobalVolume, 0x08},
        EffectCase{1, 14, 0x15, fx::PanSlide, 0x50}, EffectCase{1, 14, 0x02, 0, 0}, EffectCase{1, 15, 0x30, fx::SpeedTempo, 0x30}));

TEST(MdlTracks, OperationsFillTheirRows) {
    // 0x00 skips one row, 0x04 two; 0x05 repeats the row before twice;
    // 0x0E copies row 3.
    MdlTrackCode code;
    // An operation byte has its kind in the low two bits and an argument in the upper six. 0x04 is
    // kind 0 with argument 1, and a skip covers argument + 1 rows; 0x05 is kind 1 with argument 1,
    // counted the same way; 0x0E is kind 2 with argument 3, the row to copy. Data is kind 3, where
    // the argument says which bytes follow.
    code.raw(0x00).data({.note = 10}).raw(0x04).data({.note = 11, .volume = 0x40}).raw(0x05).raw(0x0E);
    Track t = mdl::decodeTrack(code.bytes());
    EXPECT_EQ(t.rows, 64);
    // One event more than there are rows, as in the tracks of a loaded module.
    ASSERT_EQ(t.events.size(), 65u);
    EXPECT_EQ(t.events[0], Event{});
    EXPECT_EQ(t.events[1].note, 10);
    EXPECT_EQ(t.events[2], Event{});
    EXPECT_EQ(t.events[3], Event{});
    const Event held{11, 0, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(t.events[4], held);
    EXPECT_EQ(t.events[5], held);
    EXPECT_EQ(t.events[6], held);
    EXPECT_EQ(t.events[7], Event{});   // row 3 was empty
    EXPECT_EQ(t.events[8], Event{});

    // A repeat on row 0 has nothing before it; code past row 255 is cut.
    MdlTrackCode edge;
    // The repeat leaves rows 0 to 2 empty and note 5 lands on row 3. The skips add up to 3 x 64 +
    // 59 = 251 and cover rows 4 to 254, so note 6 gets row 255, the last one, and note 7 would
    // need row 256.
    edge.repeat(3).data({.note = 5}).skip(64).skip(64).skip(64).skip(59).data({.note = 6}).data({.note = 7});
    t = mdl::decodeTrack(edge.bytes());
    EXPECT_EQ(t.rows, 256);
    EXPECT_EQ(t.events[0], Event{});
    EXPECT_EQ(t.events[3].note, 5);
    EXPECT_EQ(t.events[255].note, 6);
    EXPECT_EQ(t.events[256], Event{});

    // A data operation whose bytes the code lacks reads them as 0.
    MdlTrackCode cut;
    // A data operation that announces a note and an instrument. The code ends after the note, 20.
    cut.raw(0x03 | 0x04 | 0x08);
    cut.raw(20);
    t = mdl::decodeTrack(cut.bytes());
    EXPECT_EQ(t.events[0], (Event{20, 0, 0, 0, 0, 0, 0}));
}

// Bits are taken from the low end of each byte. A code starts with a sign bit. A 1 after it means
// the short form, with three value bits; a 0 means the long form, which is 8, plus 16 for each 0
// bit until a 1 comes, plus four more bits. A set sign inverts the value, and the result is added
// to the output byte before.
TEST(MdlSamples, EightBitDeltasFromHandBuiltStreams) {
    struct Case {
        Bytes stream;
        std::size_t count;
        Bytes expected;
    };
    // 0x0E reads 0, 1, then 1 1 0: no sign, short form, value 3, five bits in all. In {0xEE, 0x01}
    // the same code is followed by 1, 1, then 1 1 0 across the byte boundary, so -4 is added: 3 -
    // 4 = -1, or 0xFF. 0xB0 reads 0, 0, then 0 0 1 for two sixteens, then 1 0 1 0 for the 5.
    const Case cases[] = {
        {{0x0E, 0, 0, 0}, 1, {3}},            // short form: 3
        {{0x0F, 0, 0, 0}, 1, {0xFC}},         // sign set: 3 inverted
        {{0x08, 0, 0, 0}, 1, {24}},           // long form: 8 + 16 + 0
        {{0xB0, 0x00}, 1, {45}},              // long form: 8 + 2 x 16 + 5
        {{0xEE, 0x01}, 2, {3, 0xFF}},         // +3, then 3 inverted: -4
        {{0x0E}, 10, {3}},                    // the stream ends: so does the data
        {Bytes(4, 0), 1000, {}},              // zeros would never end a run
        {{}, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stream));
        // The count is an upper limit. The result is shorter when the stream ends first, and a
        // code left unfinished adds nothing.
        EXPECT_EQ(mdl::unpack8(c.stream, c.count), c.expected);
    }
}

TEST(MdlSamples, SixteenBitValuesFromHandBuiltStreams) {
    // 0x34 plain, then +3 for the high byte; then 0xFF plain and -1.
    EXPECT_EQ(mdl::unpack16(Bytes{0x34, 0x0E}, 1), (Bytes{0x34, 0x03}));
    // The low byte takes eight plain bits from wherever the last code stopped, so the second one
    // straddles two bytes: three bits left in 0xEE and five from 0x7F make 0xFF. The code after it
    // is a 0 with the sign set, -1, which takes the high byte from 3 to 2.
    EXPECT_EQ(mdl::unpack16(Bytes{0x34, 0xEE, 0x7F, 0x00}, 2), (Bytes{0x34, 0x03, 0xFF, 0x02}));
    // A value that has its low byte but no high byte is dropped whole, so the output does not end
    // in half a value.
    EXPECT_EQ(mdl::unpack16(Bytes{0x34}, 4), Bytes{});
}

TEST(MdlSamples, PackedDataComesBackAsWritten) {
    // The fixed seed gives the same 3000 bytes on each run, so a failure can be repeated.
    // Neighbouring random bytes often lie far apart, which brings in long codes as well as short
    // ones.
    std::mt19937 random(19);
    Bytes data(3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(mdl::unpack8(test::packMdl8(data), data.size()), data);
    // unpack16 counts 16-bit values, hence half the number of bytes.
    EXPECT_EQ(mdl::unpack16(test::packMdl16(data), data.size() / 2), data);
}

TEST(MdlLoader, ReportsEveryChunk) {
    // Keeps the samples "raw" and "wide" and the two instruments that use them. At verbosity 1 the
    // instrument line then ends in three dots, matching the 2 sample records of "lead" and the 1
    // of "bass".
    MdlSpec spec = laterSpec();
    spec.samples.resize(2);
    spec.instruments.resize(2);
    auto run = test::runLoader(loadMdl, test::buildMdl(spec), 1);
    std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module title   : digi song\n"
              "Module type    : DMDL 1.1\n"
              "Author name    : someone\n"
              "Module length  : 3 patterns\n"
              "Stored patterns: 2 ..\n"
              "Stored tracks  : 4 \n"   // three stored tracks: none is a multiple of 4 channels
              "Instruments    : 2 ...\n"
              "Stored samples : 2 ..\n");

    // Verbosity 3 spells out the records. Volumes are in hex, c8 for 200 and 5a for 90. The second
    // record of "lead" has envelope bytes of 0 but prints v01 p02 like the first, while "bass",
    // which has no envelope, prints dashes. Sample lengths and loops are hex too, 00014 for 20 and
    // 0000e for 14, but the rate is decimal.
    run = test::runLoader(loadMdl, test::buildMdl(spec), 3);
    err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    const std::string instruments = "Instruments    : 2 "
                                    "\n[ 5] lead" + std::string(28, ' ') + "  2 \t[0] Vc8 S07 v01 p02 "
                                    "\n\t\t\t\t[1] Vff S03 v01 p02 "
                                    "\n[ 2] bass" + std::string(28, ' ') + "  1 \t[0] V5a S03 v-- p-- \n";
    EXPECT_NE(err.find(instruments), std::string::npos) << err;
    EXPECT_NE(err.find("Vol envelopes  : 2\nPan envelopes  : 3\n"), std::string::npos) << err;
    const std::string samples = "Sample infos   : 2 "
                                "\n[ 3] raw" + std::string(29, ' ') + "  8363 00014  00004 0000e [nopack] ."
                                "\n[ 7] wide" + std::string(28, ' ') + " 16726 00010+ 00000 00000 [pack16] .\n";
    EXPECT_NE(err.find(samples), std::string::npos) << err;
}

// Samples of the earlier layout are reported as instruments, with the volume in the same line: V21
// is the stored 0x21 and 0000a the 10 bytes of the ramp.
TEST(MdlLoader, EarlierLayoutReport) {
    MdlSpec spec;
    spec.version = 0x0A;
    spec.samples = {MdlSample{.number = 1, .name = "one", .rate = 8363, .data = ramp(10), .volume = 0x21}};
    const auto run = test::runLoader(loadMdl, test::buildMdl(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_NE(err.find("Instruments    : 1 \n[ 1] one" + std::string(29, ' ') + "  8363 V21 0000a  00000 00000 [nopack] .\n"),
              std::string::npos)
        << err;
}

// Chunks in another order, missing or repeated, and numbers that name
// nothing: the loader still returns 0 and its tables hold together.
TEST(MdlLoader, ChunkOrderAndMissingChunks) {
    MdlSpec spec = laterSpec();
    // Sample data now comes before the records that give its size and packing, and the tracks come
    // before the instruments they name. Numbers can therefore not be turned into positions while a
    // chunk is being read; that has to wait until the chunks are in.
    spec.order = {"SA", "TR", "VE", "II", "PA", "IN", "IS", "PE"};
    auto run = test::runLoader(loadMdl, test::buildMdl(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    // The tracks and the post-processing do not depend on the order.
    EXPECT_EQ(run->module.tracks[1].events[6], (Event{49, 1, 0x80, 0, 0, 0, 0}));
    EXPECT_EQ(run->module.instruments[0].subInstruments[0].sampleIndex, 1);
    EXPECT_EQ(run->module.instruments[0].volumePoints.size(), 3u);

    // The orders still name patterns 0 and 1, but without a pattern chunk the count stays 0.
    spec.order = {"IN"};
    run = test::runLoader(loadMdl, test::buildMdl(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.patternCount, 0);

    // An unknown chunk name, a track chunk that comes twice, and sample records whose data chunk
    // is missing.
    spec.order = {"XX", "IN", "PA", "TR", "TR", "II", "IS"};
    spec.extra = {{"ME", Bytes(30, 'x')}};
    run = test::runLoader(loadMdl, test::buildMdl(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.tracks[1].rows, 64);

    // Nothing after the signature: the header reset stands.
    run = test::runLoader(loadMdl, Bytes{'D', 'M', 'D', 'L'});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.channelCount, 4);
    EXPECT_EQ(run->module.header.initialSpeed, 6);
    EXPECT_EQ(run->module.header.initialTempo, 125);
    // Another byte follows the signature here, but its fourth letter is wrong, and that alone
    // decides.
    EXPECT_EQ(test::runLoader(loadMdl, Bytes{'D', 'M', 'D', 'X', 0x11})->result, ld::NotThisFormat);
}

// Each sample record names the last key it plays; the next sample starts
// one key above. A range that ends below the one before it plays no key,
// and keys past the last range keep the first sample.
TEST(MdlLoader, SampleRecordsShareOutTheKeys) {
    struct Case {
        std::vector<int> lastKeys;
        std::vector<std::pair<int, int>> keyToSample;
    };
    // In {10, 5, 40} the first sample has keys 0 to 10. The second would run from 11 to 5 and gets
    // none, and the start stays at 11, so the third has 11 to 40. Key 41 is back with the first
    // sample. In {200} the last key lies beyond the highest key checked, and the single sample
    // covers the range up to it.
    const Case cases[] = {
        {{60, 119}, {{0, 0}, {60, 0}, {61, 1}, {95, 1}}},
        {{10, 5, 40}, {{10, 0}, {11, 2}, {40, 2}, {41, 0}, {95, 0}}},
        {{200}, {{0, 0}, {95, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastKeys.front());
        MdlSpec spec = laterSpec();
        MdlInstrument& lead = spec.instruments[0];
        // Brings the two records of "lead" to the number of ranges in the case; a third one is a
        // copy of the first.
        lead.samples.resize(c.lastKeys.size(), lead.samples.front());
        for (std::size_t j = 0; j < c.lastKeys.size(); ++j) lead.samples[j].lastKey = c.lastKeys[j];
        const auto run = test::runLoader(loadMdl, test::buildMdl(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        const KeyMap& keys = run->module.instruments[0].keyMap;
        for (const auto& [key, sample] : c.keyToSample)
            EXPECT_EQ(keys.subInstrument[static_cast<std::size_t>(key)], sample) << "key " << key;
    }
}

// Cuts the volume envelopes down to index 0 while "lead" still asks for index 1. The instrument
// then gets an envelope that is on, with 16 default points and no sustain or loop, in place of
// data from outside the table.
TEST(MdlLoader, EnvelopeIndexBeyondTheChunkIsSilentAndOn) {
    MdlSpec spec = laterSpec();
    spec.volumeEnvelopes.resize(1);
    const auto run = test::runLoader(loadMdl, test::buildMdl(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Instrument& lead = run->module.instruments[0];
    EXPECT_EQ(lead.volumeEnvelope, (Envelope{env::On, 16, 0, 0, 0, 0}));
    EXPECT_EQ(lead.volumePoints, std::vector<EnvelopePoint>(16));
}

TEST(MdlLoader, MutantsLoadOrAreRefused) {
    MdlSpec spec = laterSpec();
    spec.samples[2].length = 8;
    // Damaged copies of the file may load or be refused; a result outside these two fails the
    // test.
    test::expectMutantsLoadOrAreRefused(loadMdl, test::buildMdl(spec), {.accepted = {ld::Loaded, ld::NotThisFormat}});
}

// Volume envelope 1 rises from 0 to 64 in one tick and falls back to 0 in
// four: the voice follows it, and the tick that reaches the last point (at
// 0) cuts the note.
TEST(MdlPlayback, VolumeEnvelopeShapesTheVoice) {
    // Speed 8 makes a row 8 ticks long, as many as the trace below reads, so the first row shows
    // the whole course of the envelope.
    MdlSpec spec;
    spec.speed = 8;
    spec.channelSettings = {0x40};
    spec.patterns = {MdlPattern{.lastRow = 1, .tracks = {1}}};
    MdlTrackCode t;
    t.data({.note = 49, .instrument = 1});
    spec.tracks = {t};
    MdlInstrument ins{.number = 1, .name = "env"};
    ins.samples = {{.sampleNumber = 1, .volume = 255, .volumeEnvelope = 0xC1}};
    spec.instruments = {ins};
    spec.samples = {MdlSample{.number = 1, .data = ramp(64)}};
    // Envelope 1 becomes the points (0, 0), (1, 64) and (5, 0). Between the last two the volume
    // falls by 64 / 4 = 16 a tick, which gives 64, 48, 32 and 16. Tick 5 reaches the final 0, and
    // from there on the trace reads -1.
    spec.volumeEnvelopes = {MdlEnvelope{}, MdlEnvelope{.points = {{1, 64}, {4, 0}}}};
    auto run = test::loadAndPlay(loadMdl, test::buildMdl(spec));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    EXPECT_EQ(run.player->trace(test::Probe::VoiceVolume, 8), (std::vector<int>{0, 64, 48, 32, 16, -1, -1, -1}));

    // Without the envelope the note holds the sample's full volume.
    spec.instruments[0].samples[0].volumeEnvelope = 0x41;
    run = test::loadAndPlay(loadMdl, test::buildMdl(spec));
    ASSERT_EQ(run.playResult, 0);
    // 0x41 is 0xC1 without bit 0x80: index and volume are still given, but the envelope is off.
    // The volume of 255, the module's maximum, reads as 64 on the voice.
    EXPECT_EQ(run.player->trace(test::Probe::VoiceVolume, 8), std::vector<int>(8, 64));
}

}  // namespace
}  // namespace trv
