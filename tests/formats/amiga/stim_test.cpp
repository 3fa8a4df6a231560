// Slamtilt modules built as files and loaded: the Module field by field,
// patterns stored channel by channel with skip bytes, the event bit layout,
// samples behind their own headers, the load report, and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"
#include "support/stim_fixture.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::StimCell;
using test::StimSample;
using test::StimSpec;

using test::eventOf;

// Every test here but EventBitLayout builds on this song, so a changed number also changes the
// expected fields and the report text further down.
StimSpec slamSong() {
    StimSpec spec;
    spec.patterns = 2;
    // Three orders over two patterns keep the song length (3) and the stored pattern count (2)
    // apart, so a mix-up of the two shows.
    spec.orders = {1, 0, 1};
    // The samples cover a real loop, no data at all, and a loop of one word, which loads as no
    // loop. Loop points are given in words and come out in bytes: start 5 and length 10 become
    // start 10 and end 30.
    spec.samples = {{.data = Bytes(40, 0x40), .finetune = -2, .volume = 48, .loopStartWords = 5, .loopLengthWords = 10},
                    {.data = {}, .volume = 20},
                    {.data = Bytes(16, 0x16), .finetune = 7, .loopLengthWords = 1}};
    // The events sit on the first and last rows and on both sides of a gap in one channel (rows 10
    // and 16). Instrument 0x1F lies beyond the three samples, and the loader is expected to keep
    // the number as stored.
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 14, .instrument = 1, .command = 0xC, .param = 0x30},
                  {.pattern = 0, .row = 10, .channel = 2, .note = 1, .instrument = 3, .command = 0x3, .param = 0x08},
                  {.pattern = 0, .row = 16, .channel = 2, .note = 2, .instrument = 3},
                  {.pattern = 1, .row = 63, .channel = 3, .note = 0, .instrument = 0, .command = 0xF, .param = 0x05},
                  {.pattern = 1, .row = 5, .channel = 1, .note = 20, .instrument = 0x1F, .command = 0xA, .param = 0}};
    return spec;
}

TEST(StimLoader, LoadsTheModuleFieldByField) {
    // The patches are kept because the end of this test looks at the sample bytes themselves.
    const auto run = test::runLoader(loadStim, test::buildStim(slamSong()), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.trackCount, 8);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.instrumentCount, 3);
    EXPECT_EQ(m.header.sampleCount, 3);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.flags, hdr::AmigaRange);
    // The fourth entry lies past the song length of 3 and is expected to read 0.
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 4), (std::vector<int>{1, 0, 1, 0}));
    // Tracks are numbered pattern * 4 + channel, so pattern 1 owns tracks 4 to 7.
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(m.tracks[7].rows, 64);

    // Stored notes come out 35 higher: 14 becomes 49, 1 becomes 36 and 20 becomes 55. A stored 0
    // means no note and stays 0.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 0x30, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 10), (Event{36, 3, 0, fx::TonePorta, 0x08, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 16), (Event{37, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 3, 63), (Event{0, 0, 0, fx::SpeedTempo, 0x05, 0, 0}));
    // A volume slide without a parameter is nothing.
    EXPECT_EQ(eventOf(m, 1, 1, 5), (Event{55, 0x1F, 0, 0, 0, 0, 0}));
    // Five cells went in, so exactly five events may differ from the empty one. This catches stray
    // events that the single lookups above would miss.
    int events = 0;
    for (const Track& t : m.tracks)
        for (const Event& e : t.events) events += !(e == Event{});
    EXPECT_EQ(events, 5);

    // Fields not set here keep their defaults, so comparing the whole vector also shows that the
    // loader left them alone. The finetune is scaled by 16: -2 becomes -32.
    SubInstrument first;
    first.volume = 48;
    first.pan = 128;
    first.finetune = -32;
    EXPECT_EQ(m.instruments[0].subInstruments, std::vector<SubInstrument>{first});
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[0].name, "");
    EXPECT_EQ(m.samples[0], (Sample{"", 40, 10, 30, smp::Loop}));
    // An empty sample keeps its slot but gets no subinstrument, so the sample after it is still
    // number 2.
    EXPECT_EQ(m.samples[1], (Sample{"", 0, 0, 2, 0}));
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 0);
    EXPECT_EQ(m.samples[2], (Sample{"", 16, 0, 2, 0}));
    EXPECT_EQ(m.instruments[2].subInstruments[0].finetune, 112);
    EXPECT_EQ(m.instruments[2].subInstruments[0].sampleIndex, 2);
    for (const Instrument& ins : m.instruments) EXPECT_EQ(ins.fadeout, 4095);
    EXPECT_EQ(run->options.moduleType, "Slamtilt");

    // The empty sample has no data: the third header follows its own directly.
    ASSERT_NE(run->drivers.patch(0), nullptr);
    // Index 39 is the last of the 40 bytes, so the data has to be complete to its end.
    EXPECT_EQ(run->drivers.patch(0)->data[39], 0x40);
    EXPECT_EQ(run->drivers.patch(1), nullptr);
    ASSERT_NE(run->drivers.patch(2), nullptr);
    EXPECT_EQ(run->drivers.patch(2)->length, 16);
    // Finding 0x16 at both ends shows that the third header was read from the right place; a wrong
    // step over the empty sample would shift these bytes.
    EXPECT_EQ(run->drivers.patch(2)->data[0], 0x16);
    EXPECT_EQ(run->drivers.patch(2)->data[15], 0x16);
}

TEST(StimLoader, SkipBytesAndSpelledOutRowsDecodeAlike) {
    StimSpec packed = slamSong();
    StimSpec plain = slamSong();
    // The same song is written once with skip bytes and once with each empty row spelled out; both
    // have to give identical tracks.
    plain.spellOutEmptyRows = true;
    const auto a = test::runLoader(loadStim, test::buildStim(packed));
    const auto b = test::runLoader(loadStim, test::buildStim(plain));
    ASSERT_EQ(a->result, ld::Loaded);
    ASSERT_EQ(b->result, ld::Loaded);
    EXPECT_EQ(a->module.tracks, b->module.tracks);

    // 0x85 at row 10: rows 10 to 15 stay empty and the next event is row 16.
    StimSpec raw;
    // A byte with the top bit set skips its remaining value plus one rows: 0x89 skips 10, 0x85
    // skips 6 and 0xAE skips 47. With the one event between them that makes 10 + 6 + 1 + 47 = 64
    // rows.
    Bytes channel0 = {0x89, 0x85, 0x01, 0x0E, 0x00, 0xAE};   // skip 0..9, skip 10..15, row 16, skip to the end
    Bytes bytes = channel0;
    for (int c = 1; c < 4; ++c) bytes.push_back(0xBF);   // 64 empty rows
    raw.rawPatterns[0] = bytes;
    const auto r = test::runLoader(loadStim, test::buildStim(raw));
    ASSERT_EQ(r->result, ld::Loaded);
    for (int row = 0; row < 64; ++row)
        EXPECT_EQ(eventOf(r->module, 0, 0, row), row == 16 ? (Event{49, 1, 0, 0, 0, 0, 0}) : Event{}) << row;
}

TEST(StimLoader, EventBitLayout) {
    // Byte a holds the instrument in its low five bits and the low two command bits above them; b
    // holds the note in its low six bits and the high two command bits on top; c is the parameter.
    // For command 9, 0x20 in a gives 1 and 0x80 in b gives 8. The top bit of a has to stay clear,
    // or the byte would read as a skip.
    struct Case {
        const char* what;
        std::uint8_t a, b, c;
        Event expected;
    };
    const Case cases[] = {
        {"note bits 1", 0x00, 0x01, 0x00, {36, 0, 0, 0, 0, 0, 0}},
        {"no note", 0x05, 0x00, 0x00, {0, 5, 0, 0, 0, 0, 0}},
        {"command F from both bytes", 0x60, 0xC0, 0x06, {0, 0, 0, fx::SpeedTempo, 6, 0, 0}},
        {"command 4 from b alone", 0x00, 0x40, 0x37, {0, 0, 0, fx::Vibrato, 0x37, 0, 0}},
        {"command 9 from both", 0x20 | 0x1F, 0x80 | 0x3D, 0x10, {96, 0x1F, 0, fx::SampleOffset, 0x10, 0, 0}},
        {"note past the range", 0x00, 0x3E, 0x00, {0, 0, 0, 0, 0, 0, 0}},
        {"tone portamento + slide without parameter", 0x20, 0x40, 0x00, {0, 0, 0, fx::TonePorta, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StimSpec spec;
        // The channel must add up to 64 rows, since the next one starts right behind it: 3
        // skipped, 1 event, and 60 skipped by 0xBB.
        Bytes bytes = {0x82, c.a, c.b, c.c, 0xBB};   // rows 0..2 empty, the event at row 3
        for (int ch = 1; ch < 4; ++ch) bytes.push_back(0xBF);
        spec.rawPatterns[0] = bytes;
        const auto run = test::runLoader(loadStim, test::buildStim(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 0, 3), c.expected);
    }
}

TEST(StimLoader, ReportsPatternsAndSamples) {
    const auto run = test::runLoader(loadStim, test::buildStim(slamSong()), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Lengths, loop points and volumes are printed in hex: 0028 is 40 bytes and V30 is volume 48.
    // Sample 1 is counted among the three stored but has no line of its own because it is empty.
    EXPECT_EQ(err,
              "Module type    : Slamtilt\n"
              "Module length  : 3 patterns\n"
              "Stored patterns: 2 ..\n"
              "Stored samples : 3 \n"
              "[ 0] 0028 000a 001e L V30 -2 .\n"
              "[ 2] 0010 0000 0002   V40 +7 .\n");
}

TEST(StimLoader, RejectsOtherFilesAndImpossibleHeaders) {
    const Bytes good = test::buildStim(slamSong());
    // Writes a 16-bit value with the high byte first, as the header stores it.
    const auto put16 = [](Bytes& b, std::size_t at, unsigned v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    // Only a wrong signature gives NotThisFormat. Once the signature matches, an impossible header
    // is reported as Damaged.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int result;
    };
    const Case cases[] = {
        {"other signature", [](Bytes& b) { b[3] = 'N'; }, ld::NotThisFormat},
        {"header cut", [](Bytes& b) { b.resize(300); }, ld::Damaged},
        {"song longer than the order list", [&](Bytes& b) { put16(b, test::kStimSongLengthOffset, 129); }, ld::Damaged},
        {"more patterns than offsets", [&](Bytes& b) { put16(b, test::kStimPatternCountOffset, 65); }, ld::Damaged},
        {"pattern offset past the end", [](Bytes& b) { b[test::kStimPatternOffsets + 4] = 0x7F; }, ld::Damaged},
        {"sample area past the end", [](Bytes& b) { b[test::kStimSampleAreaOffset] = 0x10; }, ld::Damaged},
        {"more samples than the file holds", [&](Bytes& b) { put16(b, test::kStimSampleCountOffset, 0xFFFF); }, ld::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so no damage carries over to the next one.
        Bytes b = good;
        c.damage(b);
        EXPECT_EQ(test::runLoader(loadStim, b)->result, c.result);
    }
    // The largest song and pattern counts the header holds load.
    StimSpec full;
    // These are the last values before the limits refused above (65 patterns, 129 orders), and
    // each order names the highest pattern, 63.
    full.patterns = 64;
    full.orders.assign(128, 63);
    const auto run = test::runLoader(loadStim, test::buildStim(full));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.patternCount, 64);
    EXPECT_EQ(run->module.header.songLength, 128);
}

// Cut inside the patterns or samples, the file loads or is turned away, and
// never reads past what it holds.
TEST(StimLoader, CutFilesStayInBounds) {
    const Bytes whole = test::buildStim(slamSong());
    // The cuts start right after a complete header, because a shorter file is already covered by
    // the header cut above.
    for (std::size_t size = test::kStimHeaderBytes; size <= whole.size(); size += 5) {
        SCOPED_TRACE(size);
        const auto run = test::runLoader(loadStim, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        // Either result is fine, as it depends on what the cut hits.
        EXPECT_TRUE(run->result == ld::Loaded || run->result == ld::Damaged);
    }
}

}  // namespace
}  // namespace trv
