// The Fast Tracker II loader, on modules built by the XM fixture writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "base/reader.h"
#include "mixer/driver_layer.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/load_sequence_harness.h"
#include "support/pcm_probe.h"
#include "support/single_loader_run.h"
#include "support/xm_fixture.h"

namespace trv {
namespace {

using test::buildXm;
using test::XmCell;
using test::XmEnvelope;
using test::XmInstrument;
using test::XmModule;
using test::XmPattern;
using test::XmSample;

// Holds what a test may inspect after load() returns. The reader, the driver layer and the report
// object are local to load(), so the outcome has to be kept here by value.
struct Loaded {
    int result = 0;
    Module module;
    Options options;
    std::string report;
};

// Runs the loader the way the load sequence does: fresh Options flags and
// the default channel pans already set.
Loaded load(const std::vector<std::uint8_t>& bytes, int verbosity = 0, int flags = 0) {
    Loaded out;
    out.options.verbosity = verbosity;
    out.options.flags = flags;
    // The formula gives the repeating pan pattern 0, 255, 255, 0: for i = 1 it is 255 * ((2 / 2) %
    // 2) = 255, for i = 3 it is 255 * ((4 / 2) % 2) = 0. It has to run before the loader, because
    // ChannelPansFollowTheDynamicPanSetting checks whether the loader leaves these values or
    // replaces them.
    for (int i = 0; i < kMaxChannels; ++i) out.module.channels[static_cast<std::size_t>(i)].pan = 255 * (((i + 1) / 2) % 2);
    DriverLayer drivers;
    LoadReport report;
    Reader file(bytes);
    LoadContext ctx{file, out.module, out.options, drivers, report};
    out.result = loadXm(ctx);
    // The report is turned into text with the verbosity the loader ran with, so LoadReport can
    // compare one string per level. At verbosity 0 the text is empty.
    out.report = renderLoadReport(report, verbosity);
    return out;
}

// One instrument with two 8-bit samples (the second a ping-pong loop), both
// envelopes and auto-vibrato; one without samples; one with a 16-bit sample.
XmModule richModule(int version) {
    // Several tests compare against the exact numbers set here: the header test, the instrument
    // test, the report table and the patch test. A changed value has to be followed through all of
    // them, and BothFileLayoutsGiveTheSameModule needs the content to be independent of the
    // version passed in.
    XmModule m;
    m.version = version;
    m.title = "rich";
    m.channels = 2;
    m.speed = 5;
    m.tempo = 140;
    m.restart = 1;
    // Three orders over two patterns, so the song length of 3 differs from the pattern count of 2
    // and a mix-up of the two shows in the header test.
    m.orders = {1, 0, 1};

    XmPattern p0;
    p0.rows = 4;
    // The arguments are row, channel and channel count, then note, instrument, volume column,
    // effect and parameter. Volume column 0x40 comes out as event volume 0x31, because the loader
    // stores the column less 0x0F.
    p0.set(0, 0, 2, {49, 1, 0x40, 0x0C, 0x20});   // every field: written whole
    p0.set(1, 1, 2, {97, 0, 0, 0, 0});
    // Volume column 0x65 is a slide command and not a volume, so this cell ends up with event
    // volume 0, a second effect of VolumeColumnSlide and parameter 5.
    p0.set(3, 1, 2, {0, 3, 0x65, 0x0A, 0x0F});
    XmPattern p1;
    p1.rows = 2;
    p1.set(1, 0, 2, {61, 2, 0, 0x14, 3});
    m.patterns = {p0, p1};

    XmInstrument a;
    a.name = "lead";
    // The map is split in the middle: keys 0 to 47 play the first sample and keys 48 to 95 the
    // second. The instrument test probes both sides of the edge, at 47 and 48.
    for (int n = 0; n < 96; ++n) a.keyMap[static_cast<std::size_t>(n)] = n < 48 ? 0 : 1;
    a.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    // The three low bits turn on the envelope, its sustain point and its loop. The pan envelope
    // below sets only the lowest, so its sustain and loop fields must come out as zeros.
    a.volume.type = 0x7;
    a.volume.sustain = 1;
    a.volume.loopStart = 0;
    a.volume.loopEnd = 2;
    a.pan.points = {{0, 32}, {5, 60}};
    a.pan.type = 0x1;
    a.vibratoType = 2;
    a.vibratoSweep = 9;
    a.vibratoDepth = 4;
    a.vibratoRate = 7;
    a.fadeout = 0x200;
    XmSample s0 = XmSample::pcm8({0, 10, 20, 30, 40, 30, 20, 10, 0, -10});
    s0.name = "saw";
    s0.volume = 48;
    s0.finetune = -16;
    s0.relativeNote = 12;
    s0.pan = 0x40;
    XmSample s1 = XmSample::pcm8({1, 2, 3, 4, 5, 6, 7, 8});
    s1.loopType = 2;
    s1.loopStart = 2;
    // The file gives a loop as start and length while the loaded record holds start and end, so 2
    // and 4 become 2 and 6. The two bytes after the loop end matter to the patch test, which
    // compares only up to that end.
    s1.loopLength = 4;
    a.samples = {s0, s1};

    XmInstrument empty;
    empty.name = "nothing";

    XmInstrument c;
    c.name = "bass";
    XmSample s2 = XmSample::pcm16({0, 1000, -1000, 32767, -32768, 5});
    // Lengths and loop points of a 16-bit sample count bytes, not frames. Six values make a length
    // of 12, and the loop runs from byte 4 to byte 4 + 6 = 10.
    s2.loopType = 1;
    s2.loopStart = 4;
    s2.loopLength = 6;
    c.samples = {s2};
    // The instrument without samples sits between the two others on purpose of the numbering: the
    // bass sample must get the running number 2, and the reader has to step over a header that has
    // no sample data behind it.
    m.instruments = {a, empty, c};
    return m;
}

// The invariants the player relies on: pattern tracks exist and are long
// enough, sample indices stay inside the sample table.
void expectPlayable(const Module& mod) {
    // There is one pattern more than the header counts, the empty one the loader appends. A
    // failing ASSERT leaves only this helper, not the test that called it, so a caller's loop goes
    // on with its next module.
    ASSERT_EQ(mod.patterns.size(), static_cast<std::size_t>(mod.header.patternCount) + 1);
    ASSERT_EQ(static_cast<int>(mod.tracks.size()), mod.header.trackCount);
    for (const Pattern& p : mod.patterns) {
        ASSERT_EQ(static_cast<int>(p.trackIndex.size()), mod.header.channelCount);
        for (int t : p.trackIndex) {
            ASSERT_GE(t, 0);
            ASSERT_LT(t, mod.header.trackCount);
            // A track may be longer than the pattern that uses it but not shorter, since a player
            // stepping through p.rows rows would run past the end of its events.
            ASSERT_GE(mod.tracks[static_cast<std::size_t>(t)].rows, p.rows);
        }
    }
    ASSERT_EQ(static_cast<int>(mod.samples.size()), mod.header.sampleCount);
    for (const Instrument& ins : mod.instruments) {
        ASSERT_EQ(static_cast<int>(ins.subInstruments.size()), ins.subInstrumentCount);
        for (const SubInstrument& s : ins.subInstruments) ASSERT_LT(s.sampleIndex, mod.header.sampleCount);
        // The count in the envelope and the size of the point list are kept in two places, so they
        // are checked against each other. A count larger than the list would send an envelope walk
        // past its end.
        ASSERT_EQ(static_cast<int>(ins.volumePoints.size()), ins.volumeEnvelope.pointCount);
        ASSERT_EQ(static_cast<int>(ins.panPoints.size()), ins.panEnvelope.pointCount);
    }
}

// Compares two modules loaded from different file layouts. The order is deliberate: the EXPECT
// checks do not stop, so the part that differs is named before the comparison of the whole records
// fails as well.
void expectSameModule(const Module& a, const Module& b) {
    // Part by part for a readable failure, then the whole record, so that
    // no field is left out of the comparison.
    EXPECT_TRUE(a.header == b.header);
    EXPECT_EQ(a.orders, b.orders);
    EXPECT_EQ(a.patterns, b.patterns);
    EXPECT_EQ(a.tracks, b.tracks);
    EXPECT_EQ(a.instruments, b.instruments);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_TRUE(a.scan == b.scan);
    // The layouts differ in size, which is all the file length tells.
    Module sameSize = b;
    // The file size is the one field allowed to differ, so it is evened out in a copy; b itself is
    // const. Everything else in the shortfall record still has to match.
    sameSize.shortfall.fileBytes = a.shortfall.fileBytes;
    EXPECT_TRUE(a == sameSize);
}

// The whole load sequence (song scan included) with a patch store, so the
// decoded sample data is compared too.
TEST(XmLoader, BothFileLayoutsGiveTheSameModule) {
    test::LoadSequenceHarness reference(loadXm);
    // The store has to be opened before load(), because the loop at the end of this test fetches
    // decoded patches from it.
    ASSERT_EQ(reference.openPatchStore(), 0);
    const int estimate = reference.load(buildXm(richModule(0x0104)));   // the estimated time in ms
    ASSERT_GT(estimate, 0);
    ASSERT_EQ(reference.module.instruments.size(), 3u);
    ASSERT_EQ(reference.module.header.sampleCount, 3);
    // 0x0103: the older order of sections; 0x0102: also the 8-byte pattern headers.
    for (int version : {0x0103, 0x0102}) {
        SCOPED_TRACE(version);
        test::LoadSequenceHarness older(loadXm);
        ASSERT_EQ(older.openPatchStore(), 0);
        // The older layouts must give the same estimated time as the reference, which ties the
        // song scan to the same orders, speeds and row counts.
        ASSERT_EQ(older.load(buildXm(richModule(version))), estimate);
        expectSameModule(reference.module, older.module);
        EXPECT_EQ(older.options.flags, reference.options.flags);
        for (int n = 0; n < reference.module.header.sampleCount; ++n) {
            SCOPED_TRACE(n);
            const Patch* want = reference.drivers.patch(n);
            const Patch* got = older.drivers.patch(n);
            // Both pointers are checked with ASSERT because they are dereferenced right below; an
            // EXPECT would carry on and crash on a missing patch.
            ASSERT_NE(want, nullptr);
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(*got == *want);
            EXPECT_EQ(got->data, want->data);
        }
    }
}

TEST(XmLoader, HeaderFieldsAndTheExtraEmptyPattern) {
    const Loaded l = load(buildXm(richModule(0x0104)));
    ASSERT_EQ(l.result, 0);
    const ModuleHeader& h = l.module.header;
    EXPECT_EQ(l.options.moduleName, "rich");
    EXPECT_EQ(l.options.moduleType, "Extended Module 1.04");
    EXPECT_EQ(h.flags, hdr::LinearPeriods);
    EXPECT_EQ(h.channelCount, 2);
    EXPECT_EQ(h.patternCount, 2);
    // Each pattern has one track per channel, 2 * 2 = 4, and the appended empty pattern adds a
    // single track that its channels share.
    EXPECT_EQ(h.trackCount, 2 * 2 + 1);
    EXPECT_EQ(h.instrumentCount, 3);
    EXPECT_EQ(h.sampleCount, 3);
    EXPECT_EQ(h.initialSpeed, 5);
    EXPECT_EQ(h.initialTempo, 140);
    EXPECT_EQ(h.songLength, 3);
    EXPECT_EQ(h.restartPosition, 1);
    EXPECT_EQ(h.initialGlobalVolume, 64);
    EXPECT_EQ(l.module.orders[0], 1);
    EXPECT_EQ(l.module.orders[2], 1);
    // The song has three orders, so the entry after the last one must still be zero.
    EXPECT_EQ(l.module.orders[3], 0);

    ASSERT_EQ(l.module.patterns.size(), 3u);
    EXPECT_EQ(l.module.patterns[0].rows, 4);
    // Tracks are numbered pattern by pattern, so pattern 1 of a two-channel module starts at 1 * 2
    // + 0 = 2. Other tests rely on this when they look up tracks[1] or tracks[2] directly.
    EXPECT_EQ(l.module.patterns[1].trackIndex, (std::vector<int>{2, 3}));
    const Pattern& extra = l.module.patterns[2];
    EXPECT_EQ(extra.rows, 64);
    // Both channels point at track 4, the shared empty one. Code that edits a track through one
    // channel of this pattern would change the other channel too.
    EXPECT_EQ(extra.trackIndex, (std::vector<int>{4, 4}));
    ASSERT_EQ(l.module.tracks.size(), 5u);
    EXPECT_EQ(l.module.tracks[4].rows, 64);
    // A track holds one event more than it has rows: 64 rows give 65 events.
    EXPECT_EQ(l.module.tracks[4].events.size(), 65u);

    // Events: the whole-form cell, key off and a packed cell with a volume-column slide.
    EXPECT_EQ(l.module.tracks[0].events[0], (Event{49, 1, 0x31, 0x0C, 0x20, 0, 0}));
    // Note 97 in the file is key off and is translated to the module's own constant, so it cannot
    // be taken for a pitch.
    EXPECT_EQ(l.module.tracks[1].events[1], (Event{note::KeyOff, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(l.module.tracks[1].events[3], (Event{0, 3, 0, 0x0A, 0x0F, fx::VolumeColumnSlide, 5}));
    // Effect 0x14 of the effect column is mapped to fx::KeyOff with its parameter 3 kept, unlike
    // the effects 0x0C and 0x0A above, which keep their numbers.
    EXPECT_EQ(l.module.tracks[2].events[1], (Event{61, 2, 0, fx::KeyOff, 3, 0, 0}));

    const int xmFlags = flags::KeepChannelWithoutInstrument | flags::InstrumentOnlyPending | flags::FastTrackerArpeggio;
    // load() started with flags 0, so the equality shows that the loader sets these three bits and
    // no others.
    EXPECT_EQ(l.options.flags, xmFlags);
    EXPECT_EQ(l.options.tremor, TremorRule::FastTracker);
}

TEST(XmLoader, ChannelPansFollowTheDynamicPanSetting) {
    XmModule m;
    m.channels = 5;
    const Loaded fixed = load(buildXm(m));
    const Loaded dynamic = load(buildXm(m), 0, flags::DynamicPan);
    ASSERT_EQ(fixed.result, 0);
    ASSERT_EQ(dynamic.result, 0);
    // These are the pans load() sets beforehand: without DynamicPan the loader leaves them alone.
    // With the flag it overwrites each of the five with the centre, 128.
    const int amiga[] = {0, 255, 255, 0, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(fixed.module.channels[static_cast<std::size_t>(k)].pan, amiga[k]) << k;
        EXPECT_EQ(dynamic.module.channels[static_cast<std::size_t>(k)].pan, 128) << k;
    }
}

TEST(XmLoader, VolumeColumnTranslation) {
    struct Case {
        std::uint8_t column;
        std::uint8_t volume, effect2, param2;
    };
    // Columns 0x10 to 0x50 become the column less 0x0F, so 0x30 gives 0x21. An event volume of 0
    // means no volume, which is why a real volume 0 is stored as 1. From 0x60 up the high digit
    // picks the command and the low digit its amount, moved to the upper half where the effect
    // expects it there: 0x7A gives 0xA0 but 0x63 gives 0x03. A pan step is shifted and then
    // centred: 0xC0 gives 0 * 16 + 8.
    const std::vector<Case> cases = {
        {0x00, 0, 0, 0},
        {0x01, 0, 0, 0},                              // below the volumes: dropped
        {0x0F, 0, 0, 0},
        {0x10, 1, 0, 0},                              // volume 0
        {0x30, 0x21, 0, 0},
        {0x50, 65, 0, 0},                             // volume 64
        {0x51, 0, 0, 0},                              // unused: dropped
        {0x55, 0, 0, 0},
        {0x5F, 0, 0, 0},
        {0x63, 0, fx::VolumeColumnSlide, 0x03},       // slide down
        {0x7A, 0, fx::VolumeColumnSlide, 0xA0},       // slide up
        {0x84, 0, fx::Extended, 0xB4},                // fine slide down
        {0x92, 0, fx::Extended, 0xA2},                // fine slide up
        {0xA5, 0, fx::Vibrato, 0x50},                 // vibrato speed
        {0xB6, 0, fx::Vibrato, 0x06},                 // vibrato depth
        {0xC0, 0, fx::SetNotePan, 0x08},              // pan, centred in its step
        {0xCF, 0, fx::SetNotePan, 0xF8},
        {0xD3, 0, fx::PanSlide, 0x03},                // pan slide left
        {0xE3, 0, fx::PanSlide, 0x30},                // pan slide right
        {0xF9, 0, fx::TonePorta, 0x90},               // tone portamento
        {0xFF, 0, fx::TonePorta, 0xF0},
    };
    XmModule m;
    m.channels = 1;
    XmPattern p;
    // One row per case in a module with one channel, so case r is found again as event r of track
    // 0.
    p.rows = static_cast<int>(cases.size());
    for (std::size_t r = 0; r < cases.size(); ++r)
        p.set(static_cast<int>(r), 0, 1, {0, 0, cases[r].column, 0x0F, 0x06});
    m.patterns = {p};
    const Loaded l = load(buildXm(m));
    ASSERT_EQ(l.result, 0);
    for (std::size_t r = 0; r < cases.size(); ++r) {
        const Event& e = l.module.tracks[0].events[r];
        // The cast to int is needed because a uint8_t would be streamed as a character and
        // std::hex would have no effect on it.
        SCOPED_TRACE(testing::Message() << "column 0x" << std::hex << int(cases[r].column));
        EXPECT_EQ(e.volume, cases[r].volume);
        EXPECT_EQ(e.effect2, cases[r].effect2);
        EXPECT_EQ(e.param2, cases[r].param2);
        EXPECT_EQ(e.effect, 0x0F);   // the effect column is kept as it is
        EXPECT_EQ(e.param, 0x06);
    }
}

TEST(XmLoader, PatternRowsAndPackedData) {
    struct Case {
        const char* what;
        XmPattern pattern;
        int rows;
        std::vector<Event> firstEvents;   // channel 0, rows 0..n-1
    };
    auto rows = [](int n) { XmPattern p; p.rows = n; return p; };
    // Builds a pattern from raw packed bytes instead of cells, which makes it possible to write
    // streams that are cut short, too long or malformed.
    auto withPacked = [](int n, std::vector<std::uint8_t> bytes) {
        XmPattern p;
        p.rows = n;
        p.packed = std::move(bytes);
        return p;
    };
    const XmPattern zeroSize = rows(8);

    // A first byte with bit 7 set is a mask: bits 0 to 4 say which of note, instrument, volume,
    // effect and parameter follow. 0x81 0x32 is a note alone and 0x98 0x0F 0x06 an effect with its
    // parameter. A first byte without bit 7 is the note of a whole five-byte cell. In the case
    // that stops, 0x83 announces note 0x32 and instrument 0x85; the bad instrument drops the
    // entire cell, its note included, and the rows after it stay empty.
    const std::vector<Case> cases = {
        {"0 rows stored means 256", rows(256), 256, {}},
        {"one row", rows(1), 1, {}},
        {"packed size 0 leaves the pattern empty", zeroSize, 8, {Event{}}},
        {"whole and packed cells", withPacked(3, {0x31, 2, 0x20, 1, 5, 0x81, 0x32, 0x98, 0x0F, 0x06}), 3,
         {Event{0x31, 2, 0x11, 1, 5, 0, 0}, Event{0x32, 0, 0, 0, 0, 0, 0}, Event{0, 0, 0, 0x0F, 0x06, 0, 0}}},
        {"an instrument byte with bit 7 stops the pattern", withPacked(3, {0x81, 0x31, 0x83, 0x32, 0x85, 0x81, 0x33}), 3,
         {Event{0x31, 0, 0, 0, 0, 0, 0}, Event{}, Event{}}},
        {"a cell cut off by the end of the data keeps what is there", withPacked(2, {0x81, 0x31, 0x9F, 0x32, 3}), 2,
         {Event{0x31, 0, 0, 0, 0, 0, 0}, Event{0x32, 3, 0, 0, 0, 0, 0}}},
        {"bytes beyond the last row are ignored", withPacked(1, {0x81, 0x31, 0x81, 0x32, 0x81, 0x33}), 1,
         {Event{0x31, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m;
        m.channels = 1;
        m.patterns = {c.pattern, rows(2)};   // a second pattern shows where the first one ended
        m.patterns[1].set(0, 0, 1, {0x40, 0, 0, 0, 0});
        const Loaded l = load(buildXm(m));
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.module.patterns[0].rows, c.rows);
        ASSERT_EQ(l.module.tracks[0].rows, c.rows);
        // Only the listed rows are compared, so the cases with an empty list check the row count
        // and the position of the next pattern.
        for (std::size_t r = 0; r < c.firstEvents.size(); ++r) EXPECT_EQ(l.module.tracks[0].events[r], c.firstEvents[r]) << r;
        // With one channel, track 1 is the first track of the second pattern. Its note is found
        // only if the loader moved on by the stated packed size, wherever the decoding of the
        // first pattern stopped.
        EXPECT_EQ(l.module.tracks[1].events[0].note, 0x40);
    }
}

TEST(XmLoader, OldPatternHeadersStoreRowsMinusOne) {
    XmModule m;
    m.version = 0x0102;
    m.channels = 1;
    XmPattern p;
    p.rows = 256;   // stored as 255
    XmPattern q;
    q.rows = 1;     // stored as 0
    // The note marks the start of the second pattern. It is read correctly only if the loader also
    // steps over the shorter 8-byte header of the first one.
    q.set(0, 0, 1, {0x20, 0, 0, 0, 0});
    m.patterns = {p, q};
    const Loaded l = load(buildXm(m));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.module.patterns[0].rows, 256);
    EXPECT_EQ(l.module.patterns[1].rows, 1);
    EXPECT_EQ(l.module.tracks[1].events[0].note, 0x20);
}

TEST(XmLoader, InstrumentsKeyMapsEnvelopesAndSamples) {
    const Loaded l = load(buildXm(richModule(0x0104)));
    ASSERT_EQ(l.result, 0);
    const Instrument& a = l.module.instruments[0];
    EXPECT_EQ(a.name, "lead");
    EXPECT_EQ(a.subInstrumentCount, 2);
    // 0x200 is doubled so that the fade lasts as long as before: 32768 / 512 and 65536 / 1024 both
    // give 64 steps.
    EXPECT_EQ(a.fadeout, 0x400);   // the player fades from 65536, Fast Tracker II from 32768
    EXPECT_EQ(a.keyMap.subInstrument[0], 0);
    EXPECT_EQ(a.keyMap.subInstrument[47], 0);
    EXPECT_EQ(a.keyMap.subInstrument[48], 1);
    EXPECT_EQ(a.keyMap.subInstrument[95], 1);
    // The relative note goes into the transpose of the sub-instrument, checked below as 12, so the
    // key map must not shift any key. Doing both would apply it twice.
    EXPECT_EQ(a.keyMap.transpose, (std::array<std::int8_t, 96>{}));

    // The fields are flags, point count, sustain start and end, then loop start and end. The
    // format has one sustain point, so its index 1 fills both sustain fields.
    EXPECT_EQ(a.volumeEnvelope, (Envelope{0x7, 3, 1, 1, 0, 2}));
    EXPECT_EQ(a.volumePoints, (std::vector<EnvelopePoint>{{0, 64}, {10, 32}, {20, 0}}));
    EXPECT_EQ(a.panEnvelope, (Envelope{0x1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(a.panPoints, (std::vector<EnvelopePoint>{{0, 32}, {5, 60}}));
    EXPECT_EQ(a.frequencyEnvelope, Envelope{});

    ASSERT_EQ(a.subInstruments.size(), 2u);
    const SubInstrument& s0 = a.subInstruments[0];
    EXPECT_EQ(s0.volume, 48);
    EXPECT_EQ(s0.finetune, -16);
    EXPECT_EQ(s0.transpose, 12);
    EXPECT_EQ(s0.pan, 0x40);
    EXPECT_EQ(s0.sampleIndex, 0);
    // The file stores auto-vibrato once per instrument while the module keeps it per
    // sub-instrument, so the same four values must be copied into both.
    for (const SubInstrument& s : a.subInstruments) {
        EXPECT_EQ(s.vibratoWaveform, 2);
        EXPECT_EQ(s.vibratoSweep, 9);
        EXPECT_EQ(s.vibratoDepth, 4);
        EXPECT_EQ(s.vibratoRate, 7);
    }
    EXPECT_EQ(a.subInstruments[1].sampleIndex, 1);

    const Instrument& empty = l.module.instruments[1];
    EXPECT_EQ(empty.name, "nothing");
    EXPECT_EQ(empty.subInstrumentCount, 0);
    EXPECT_TRUE(empty.subInstruments.empty());
    // The map of an instrument without samples stays at its default, as there is nothing its keys
    // could point to.
    EXPECT_EQ(empty.keyMap, KeyMap{});

    const Instrument& c = l.module.instruments[2];
    ASSERT_EQ(c.subInstruments.size(), 1u);
    EXPECT_EQ(c.subInstruments[0].sampleIndex, 2);   // the running number skips nothing for empty instruments
    EXPECT_EQ(c.volumeEnvelope.flags & env::On, 0);

    ASSERT_EQ(l.module.samples.size(), 3u);
    // The fields are name, length, loop start, loop end and flags.
    EXPECT_EQ(l.module.samples[0], (Sample{"saw", 10, 0, 0, 0}));
    EXPECT_EQ(l.module.samples[1], (Sample{"", 8, 2, 6, smp::Loop | smp::Bidi}));
    EXPECT_EQ(l.module.samples[2], (Sample{"", 12, 4, 10, smp::Bits16 | smp::Loop}));
}

// Loads one instrument with a sample for each value of the two loop bits, and key map entries on
// both sides of its last sample. Type 3 has no meaning of its own and is loaded as a ping-pong
// loop like type 2.
TEST(XmLoader, SampleLoopTypesAndKeyMapEntriesOutOfRange) {
    XmModule m;
    XmInstrument ins;
    for (int type = 0; type < 4; ++type) {
        XmSample s = XmSample::pcm8({1, 2, 3, 4, 5, 6});
        s.loopType = type;
        s.loopStart = 1;
        s.loopLength = 3;
        ins.samples.push_back(s);
    }
    // With four samples the valid entries are 0 to 3. Entry 4 must turn into 0xFF, the value that
    // stands for no sample, because it would otherwise index past the sub-instruments.
    ins.keyMap[0] = 3;
    ins.keyMap[1] = 4;       // one past the last sample
    ins.keyMap[2] = 0xFF;
    m.instruments = {ins};
    const Loaded l = load(buildXm(m));
    ASSERT_EQ(l.result, 0);
    const int expected[] = {0, smp::Loop, smp::Loop | smp::Bidi, smp::Loop | smp::Bidi};
    for (int type = 0; type < 4; ++type) EXPECT_EQ(l.module.samples[static_cast<std::size_t>(type)].flags, expected[type]) << type;
    const KeyMap& k = l.module.instruments[0].keyMap;
    EXPECT_EQ(k.subInstrument[0], 3);
    EXPECT_EQ(k.subInstrument[1], 0xFF);
    EXPECT_EQ(k.subInstrument[2], 0xFF);
}

TEST(XmLoader, EnvelopePointCounts) {
    struct Case {
        int storedCount;
        int type;
        int expectedCount;
        int expectedType;
    };
    const std::vector<Case> cases = {
        {0, 0x7, 0, 0x6},     // no points: the envelope is switched off
        {1, 0x1, 1, 0x1},
        {12, 0x3, 12, 0x3},
        {13, 0x1, 12, 0x1},   // the header has room for 12
        {255, 0x5, 12, 0x5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedCount);
        XmModule m;
        XmInstrument ins;
        // Twelve distinct points are supplied whatever count the header claims. Point i is (4 * i,
        // 64 - i), so the last one is (44, 53), the value checked at the end of the loop.
        for (int i = 0; i < 12; ++i) ins.volume.points.push_back({static_cast<std::uint16_t>(i * 4), static_cast<std::int16_t>(64 - i)});
        ins.volume.storedCount = c.storedCount;
        ins.volume.type = c.type;
        // The pan envelope gets the same points, count and type, so both envelopes are held to the
        // same limits.
        ins.pan = ins.volume;
        ins.samples = {XmSample::pcm8({1, 2, 3, 4, 5, 6})};
        m.instruments = {ins};
        const Loaded l = load(buildXm(m));
        ASSERT_EQ(l.result, 0);
        const Instrument& got = l.module.instruments[0];
        EXPECT_EQ(got.volumeEnvelope.pointCount, c.expectedCount);
        EXPECT_EQ(got.volumeEnvelope.flags, c.expectedType);
        EXPECT_EQ(got.volumePoints.size(), static_cast<std::size_t>(c.expectedCount));
        EXPECT_EQ(got.panEnvelope.pointCount, c.expectedCount);
        EXPECT_EQ(got.panPoints.size(), static_cast<std::size_t>(c.expectedCount));
        // Checking the twelfth point shows that a count above 12 is cut to the table's size and
        // that the last entry is still read.
        if (c.expectedCount == 12) {
            EXPECT_EQ(got.volumePoints[11], (EnvelopePoint{44, 53}));
        }
    }
}

TEST(XmLoader, InstrumentHeaderSizesAndSampleCounts) {
    // An instrument followed by a marker instrument whose name shows that the
    // reader landed at the right place.
    struct Case {
        const char* what;
        XmInstrument first;
        int subInstruments;
        std::string nextName;
    };
    XmInstrument bigHeader;
    bigHeader.samples = {XmSample::pcm8({1, 2, 3, 4, 5, 6})};
    bigHeader.headerSize = 300;
    XmInstrument bigEmpty;
    bigEmpty.headerSize = 100;
    // Copied from bigHeader for its sample; only the header size changes. The order matters, since
    // declaredMore also starts as a copy and has to reset the size of 300 it inherits.
    XmInstrument smallHeader = bigHeader;
    smallHeader.headerSize = 0;   // the sample header is read from the instrument's start
    XmInstrument shortEmpty;
    // 29 bytes cover the size itself, the name, the type and the sample count: 4 + 22 + 1 + 2. The
    // loader must not read on into the next instrument for a field this header does not have.
    shortEmpty.headerSize = 29;   // no sample header size field
    XmInstrument seventeen;
    // The samples are empty, so no data lies between the sixteenth sample header and the
    // seventeenth. That is where the loader looks for the next instrument after it stops at 16.
    for (int i = 0; i < 17; ++i) seventeen.samples.push_back(XmSample::pcm8({}));
    XmInstrument declaredMore = bigHeader;
    declaredMore.headerSize.reset();
    declaredMore.storedSampleCount = 1000;

    const std::vector<Case> cases = {
        {"header size beyond the fields", bigHeader, 1, "marker"},
        {"empty instrument with a long header", bigEmpty, 0, "marker"},
        {"empty instrument with a 29-byte header", shortEmpty, 0, "marker"},
        // The next header comes 40 bytes after the instrument's start, inside its key map: no name.
        {"header size below the fields", smallHeader, 1, ""},
        {"seventeen samples: the seventeenth header is read as the next instrument", seventeen, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m;
        XmInstrument marker;
        marker.name = "marker";
        m.instruments = {c.first, marker};
        const Loaded l = load(buildXm(m));
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.module.instruments[0].subInstrumentCount, c.subInstruments);
        EXPECT_EQ(l.module.instruments[0].subInstruments.size(), static_cast<std::size_t>(c.subInstruments));
        EXPECT_EQ(l.module.instruments[1].name, c.nextName);
    }
    // More samples stated than stored: the loader reads 16 headers into zeros and stays in bounds.
    XmModule m;
    // The stated 1000 samples are cut to 16 before they are counted, so the sample table, the
    // header count and the sub-instrument count must all agree on 16.
    m.instruments = {declaredMore};
    const Loaded l = load(buildXm(m));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.module.instruments[0].subInstrumentCount, 16);
    EXPECT_EQ(l.module.header.sampleCount, 16);
    EXPECT_EQ(l.module.samples.size(), 16u);
}

TEST(XmLoader, RejectsOtherFilesAndAbsurdCounts) {
    struct Case {
        const char* what;
        int expected;
        XmModule module;
    };
    // Returns a default module after applying one change, so each case differs from a loadable
    // file in a single field.
    auto with = [](auto change) { XmModule m; change(m); return m; };
    // The limits are tested on both sides: 64 channels, 256 patterns and 255 instruments load, and
    // one more of each is damage. A song length that is too large is cut instead of refused, since
    // the order table holds 256 entries anyway.
    const std::vector<Case> cases = {
        {"no channels", ld::Damaged, with([](XmModule& m) { m.channels = 0; })},
        {"65 channels", ld::Damaged, with([](XmModule& m) { m.channels = 65; })},
        {"64 channels", ld::Loaded, with([](XmModule& m) { m.channels = 64; })},
        {"257 patterns", ld::Damaged, with([](XmModule& m) { m.storedPatternCount = 257; })},
        {"65535 patterns", ld::Damaged, with([](XmModule& m) { m.storedPatternCount = 65535; })},
        {"256 patterns, none stored", ld::Loaded, with([](XmModule& m) { m.storedPatternCount = 256; })},
        {"256 instruments", ld::Damaged, with([](XmModule& m) { m.storedInstrumentCount = 256; })},
        {"65535 instruments", ld::Damaged, with([](XmModule& m) { m.storedInstrumentCount = 65535; })},
        {"255 instruments, none stored", ld::Loaded, with([](XmModule& m) { m.storedInstrumentCount = 255; })},
        {"song length beyond the order table", ld::Loaded, with([](XmModule& m) { m.storedSongLength = 65535; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = load(buildXm(c.module));
        EXPECT_EQ(l.result, c.expected);
        if (l.result == ld::Loaded) {
            EXPECT_LE(l.module.header.songLength, 256);
        }
    }

    std::vector<std::uint8_t> notXm = buildXm(XmModule{});
    // Offset 16 is the last of the signature's 17 bytes, so a loader that compared only the words
    // before it would accept this file.
    notXm[16] = '-';
    EXPECT_EQ(load(notXm).result, ld::NotThisFormat);
    EXPECT_EQ(load({}).result, ld::NotThisFormat);
}

TEST(XmLoader, SampleLengthsBeyondTheFile) {
    for (int version : {0x0104, 0x0103}) {
        SCOPED_TRACE(version);
        XmModule m;
        m.version = version;
        XmInstrument ins;
        XmSample s = XmSample::pcm8({1, 2, 3, 4, 5, 6, 7, 8});
        // All three numbers exceed a signed 32-bit integer, and loop start plus loop length does
        // not even fit in 32 unsigned bits: it would wrap to 0xFFFFFFE0. The loop end must
        // therefore be limited after a wider addition or before it, and not by the wrapped sum.
        s.storedLength = 0xFFFFFFF0u;
        s.loopStart = 0xFFFFFFF0u;
        s.loopLength = 0xFFFFFFF0u;
        s.loopType = 1;
        ins.samples = {s};
        m.instruments = {ins};
        const Loaded l = load(buildXm(m));
        ASSERT_EQ(l.result, 0);
        // The record keeps what the file states, without overflowing.
        EXPECT_EQ(l.module.samples[0].length, 0x7FFFFFFF);
        EXPECT_EQ(l.module.samples[0].loopStart, 0x7FFFFFFF);
        EXPECT_EQ(l.module.samples[0].loopEnd, 0x7FFFFFFF);
    }
}

// Every prefix of a module loads or is rejected; the sanitizer build checks that nothing is read out of bounds.
TEST(XmLoader, TruncationAnywhereStaysInBounds) {
    for (int version : {0x0104, 0x0103}) {
        const std::vector<std::uint8_t> whole = buildXm(richModule(version));
        for (std::size_t n = 0; n <= whole.size(); ++n) {
            // Each prefix gets a buffer of its own instead of a view into the whole file, so that
            // a read past the cut leaves the allocation and the sanitizer can see it.
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            const Loaded l = load(cut);
            // Below 17 bytes the signature is incomplete. The channel count starts at offset 68,
            // so with 69 bytes its low byte, 2, is there and the module is accepted; with fewer
            // the count is missing and the file counts as damaged. Whatever is cut off after that
            // point still loads.
            const int expected = n < 17 ? ld::NotThisFormat : (n < 69 ? ld::Damaged : ld::Loaded);
            ASSERT_EQ(l.result, expected) << "version " << version << ", " << n << " bytes";
            if (l.result == ld::Loaded) expectPlayable(l.module);
        }
    }
}

TEST(XmLoader, PackedDataRunningPastTheEndOfTheFile) {
    XmModule m;
    m.channels = 3;
    XmPattern p;
    p.rows = 256;
    p.packed = std::vector<std::uint8_t>{0x81, 0x31};
    // The header promises 65535 bytes where two are stored, and 3 channels by 256 rows would need
    // 768 cells. Decoding has to end with the data and keep the one note it found.
    p.packedSize = 0xFFFF;
    m.patterns = {p};
    m.storedInstrumentCount = 200;   // headers past the end read as zeros
    const Loaded l = load(buildXm(m));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.module.tracks[0].events[0].note, 0x31);
    EXPECT_EQ(l.module.header.instrumentCount, 200);
    // An instrument header of zeros has a sample count of zero, so 200 instruments are listed
    // without a single sample.
    EXPECT_EQ(l.module.header.sampleCount, 0);
}

TEST(XmLoader, LoadReport) {
    const std::string patterns = "Stored patterns: 2 ..\n";
    const std::string header =
        "Module title   : rich\n"
        "Module type    : Extended Module 1.0%d\n"
        "Tracker name   : FastTracker v2.00   \n"
        "Module length  : 3 patterns\n";
    auto withVersion = [&](int minor) {
        std::string s = header;
        // The %d is a plain marker replaced by hand, not a printf format; it takes up two
        // characters, hence the 2.
        s.replace(s.find("%d"), 2, std::to_string(minor));
        return s;
    };
    // Length, loop start and loop end are hexadecimal, as are volume and pan, while finetune and
    // relative note are decimal: the lead's volume 48 shows as V30 and its finetune as F-016. A +
    // after the length marks 16-bit data; L and B mark forward and ping-pong loops.
    const std::string table =
        "[ 1] lead                    2 \t[0] 0000a 00000 00000   V30 F-016 P40 R+12\n"
        "\t\t\t\t[1] 00008 00002 00006 B V40 F+000 P80 R+00\n"
        "[ 2] nothing                 0 \n"
        "[ 3] bass                    1 \t[0] 0000c+00004 0000a L V40 F+000 P80 R+00\n";
    struct Case {
        int version;
        int verbosity;
        std::string expected;
    };
    // The order of the lines follows the order of the sections in the file: 0x0104 has the
    // patterns first, 0x0103 the instruments, with the sample data last. Level 2 puts the
    // instrument table in place of the progress dots after the instrument count.
    const std::vector<Case> cases = {
        {0x0104, 0, ""},
        {0x0104, 1, withVersion(4) + patterns + "Instruments    : 3 ..\n"},
        {0x0104, 2, withVersion(4) + patterns + "Instruments    : 3 \n" + table + "Stored samples : 3 ...\n"},
        {0x0103, 1, withVersion(3) + "Instruments    : 3 \n" + patterns + "Stored samples : 3 ...\n"},
        {0x0103, 2, withVersion(3) + "Instruments    : 3 \n" + table + patterns + "Stored samples : 3 ...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " verbosity " << c.verbosity);
        const Loaded l = load(buildXm(richModule(c.version)), c.verbosity);
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.report, c.expected);
    }
}

// The sample data is stored delta-coded; the patches hold the plain PCM,
// whichever layout the file has.
TEST(XmLoader, DeltaCodedSamplesReachThePatchStore) {
    const XmModule reference = richModule(0x0104);
    // The samples are listed in file order across the instruments, which matches the running
    // sample number. The instrument without samples adds nothing, so index n here is patch n.
    std::vector<std::vector<std::uint8_t>> expected;
    for (const XmInstrument& ins : reference.instruments)
        for (const XmSample& s : ins.samples) expected.push_back(s.pcm);
    const int modes[] = {0, patchmode::Loop | patchmode::Bidi, patchmode::Bits16 | patchmode::Loop};

    for (int version : {0x0104, 0x0103}) {
        SCOPED_TRACE(version);
        test::LoadSequenceHarness h(loadXm);
        ASSERT_EQ(h.openPatchStore(), 0);
        // A negative result means failure here; on success load() returns the estimated time, so
        // the check is not for zero.
        ASSERT_GE(h.load(buildXm(richModule(version))), 0);
        for (std::size_t n = 0; n < expected.size(); ++n) {
            SCOPED_TRACE(n);
            const Patch* p = h.drivers.patch(static_cast<int>(n));
            ASSERT_NE(p, nullptr);
            // Uploading may put guard samples after the data or the loop end.
            ASSERT_GE(p->length, static_cast<int>(expected[n].size()));
            const Sample& rec = h.module.samples[n];
            // A looped sample is compared only up to its loop end, because guard samples may have
            // replaced what follows: 6 of 8 bytes for the ping-pong sample and 10 of 12 for the
            // 16-bit one. The sample without a loop is compared in full.
            const auto kept = static_cast<std::ptrdiff_t>((rec.flags & smp::Loop) ? rec.loopEnd : rec.length);
            const std::vector<std::uint8_t> want(expected[n].begin(), expected[n].begin() + std::min<std::ptrdiff_t>(kept, static_cast<std::ptrdiff_t>(expected[n].size())));
            EXPECT_EQ(std::vector<std::uint8_t>(p->data.begin(), p->data.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
            EXPECT_EQ(p->mode, modes[n]);
            EXPECT_EQ(p->baseRate, h.options.c4Rate);
        }
    }
}

// 288 samples: those past number 254 sound too (the patch table holds as
// many samples as the loader describes), and every instrument header is
// found after the data before it.
TEST(XmBounds, EverySampleOfManyInstrumentsGetsItsPatch) {
    test::XmModule m;
    m.patterns.resize(1);
    for (int i = 0; i < 18; ++i) {
        test::XmInstrument ins;
        ins.name = "ins" + std::to_string(i);
        // Each instrument takes the full 16 samples, which gives 18 * 16 = 288. The ten bytes of
        // data per sample make the reader skip real data before each following header.
        for (int k = 0; k < 16; ++k) ins.samples.push_back(test::XmSample::pcm8(std::vector<std::int8_t>(10, 3)));
        m.instruments.push_back(ins);
    }
    m.instruments.back().name = "after the table";
    const auto run = test::runLoader(loadXm, test::buildXm(m), {.keepPatches = true});
    ASSERT_EQ(run->result, 0);
    ASSERT_EQ(run->module.instruments.size(), 18u);
    EXPECT_EQ(run->module.instruments[16].name, "ins16");
    // This name is read correctly only if the sizes of all 17 instruments before it were added up
    // without an error.
    EXPECT_EQ(run->module.instruments[17].name, "after the table");
    EXPECT_EQ(run->module.instruments[17].subInstrumentCount, 16);
    EXPECT_NE(run->drivers.patch(254), nullptr);
    EXPECT_NE(run->drivers.patch(18 * 16 - 1), nullptr);
    // The last patch has number 287, so number 288 must be absent: the store holds no more than
    // the module describes.
    EXPECT_EQ(run->drivers.patch(18 * 16), nullptr);
}

}  // namespace
}  // namespace trv

namespace trv {
namespace {

// Fast Tracker II plays C-4 of a sample without relative note at 8363 Hz
// (not the Amiga's 8287, 12 hundredths of a semitone lower), and a
// finetune of f/128 semitone at the nearest eighth of a semitone the
// player's pitch steps have: +5 stays on the note, -18 (-14 hundredths)
// is one eighth low, not two, +10 (+8 hundredths) one eighth high.
TEST(XmRender, MiddleCAndFinetunes) {
    constexpr int kRate = 44100, kPeriod = 32;
    // A finetune f is f / 16 eighths of a semitone, rounded to the nearest: 5 gives 0.31 and so 0,
    // -18 gives -1.125 and so -1, 10 gives 0.625 and so 1, and 127 gives 7.94 and so 8.
    const struct {
        int finetune;
        double eighths;
    } cases[] = {{0, 0}, {5, 0}, {-18, -1}, {10, 1}, {-128, -8}, {127, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finetune);
        test::XmModule m;
        test::XmSample smp;
        // A square wave with 16 bytes high and 16 low per period, 64 periods long. The loop covers
        // the whole sample and so a whole number of periods, which keeps the wave free of a jump
        // in phase where it wraps.
        for (int i = 0; i < kPeriod * 64; ++i) smp.pcm.push_back(i % kPeriod < kPeriod / 2 ? 0x50 : 0xB0);
        smp.loopType = 1;
        smp.loopLength = static_cast<std::uint32_t>(smp.pcm.size());
        smp.finetune = c.finetune;
        test::XmInstrument in;
        in.samples = {smp};
        m.instruments = {in};
        test::XmPattern p;
        p.set(0, 0, m.channels, {49, 1, 0, 0, 0});
        // Effect 0xD breaks the pattern at row 15, so the note sounds for 16 rows before the song
        // moves on.
        p.set(15, 0, m.channels, {0, 0, 0, 0xD, 0});
        m.patterns = {p};
        const test::Rendering r = test::renderModule(test::buildXm(m), "tuned.xm", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        // One period is 32 bytes, so the pitch is the playback rate divided by 32, about 262 Hz
        // without finetune. An octave has 12 * 8 = 96 eighths, hence the exponent.
        const double expected = 8363.0 * 6864.0 / 6847.0 / kPeriod * std::pow(2.0, c.eighths / 96.0);
        // One eighth of a semitone changes the frequency by about 0.72 percent. The tolerance of
        // 0.3 percent is less than half of that, so a result one step off fails.
        EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, 2000, 40000), expected, expected * 0.003);
    }
}

}  // namespace
}  // namespace trv
