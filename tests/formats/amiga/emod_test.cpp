// Quadra Composer (EMOD) modules built as files and loaded: the Module
// field by field, patterns of their own row counts placed by the
// directory, the note and effect decoding, the load report, and chunks
// that are short, missing or name patterns the tables do not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/byte_writer.h"
#include "support/emod_writer.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::EmodCell;
using test::EmodSample;
using test::EmodSpec;

using test::eventOf;

EmodSpec fieldSpec() {
    EmodSpec spec;
    spec.version = 2;
    spec.tempo = 140;
    spec.samples = {{.name = "string", .data = Bytes{1, 2, 3, 4, 5, 6, 7, 8}, .volume = 50, .looped = true, .finetune = 0xF0,
                     .loopStartWords = 1, .loopLengthWords = 2},
                    {.name = "", .volume = 20},
                    {.name = "kick", .data = Bytes{20, 21, 22, 23, 24, 25}, .volume = 64, .finetune = 0x70}};
    // Pattern 2 is stored before pattern 0; the song also names pattern 4,
    // which has no directory entry.
    spec.directory = {{2, 16}, {0, 64}};
    spec.orders = {0, 2, 4};
    spec.cells = {{.entry = 0, .row = 15, .channel = 3, .instrument = 1, .note = 12, .effect = 0x5, .param = 0},
                  {.entry = 1, .row = 0, .channel = 0, .instrument = 3, .note = 0, .effect = 0xC, .param = 0x30},
                  {.entry = 1, .row = 1, .channel = 1, .instrument = 0, .note = 255, .effect = 0xFA, .param = 0x21},
                  {.entry = 1, .row = 2, .channel = 2, .instrument = 2, .note = 59, .effect = 0x1, .param = 0}};
    return spec;
}

TEST(EmodLoader, LoadsTheModuleFieldByField) {
    const auto run = test::runLoader(loadEmod, test::buildEmod(fieldSpec()), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 5);
    EXPECT_EQ(m.header.trackCount, 20);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.initialTempo, 140);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.instrumentCount, 3);
    EXPECT_EQ(m.header.sampleCount, 3);
    EXPECT_EQ(m.header.flags, 0);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(run->options.moduleName, "emod fixture");
    EXPECT_EQ(run->options.moduleType, "EMOD v2 (Quadra Composer)");

    EXPECT_EQ(m.patterns[2].rows, 16);
    EXPECT_EQ(m.patterns[2].trackIndex, (std::vector<int>{8, 9, 10, 11}));
    EXPECT_EQ(m.tracks[8].rows, 16);
    EXPECT_EQ(m.patterns[0].rows, 64);
    // Patterns no directory entry describes have no rows.
    EXPECT_EQ(m.patterns[1].rows, 0);
    EXPECT_EQ(m.patterns[4].rows, 0);

    // Tone portamento with volume slide and no parameter keeps the portamento.
    EXPECT_EQ(eventOf(m, 2, 3, 15), (Event{49, 1, 0, fx::TonePorta, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{37, 3, 0, fx::SetVolume, 0x30, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 1), (Event{0, 0, 0, fx::VolumeSlide, 0x21, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 2), (Event{96, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 3, 63), Event{});

    EXPECT_EQ(m.samples[0], (Sample{"string", 8, 2, 6, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"", 0, 0, 0, 0}));
    EXPECT_EQ(m.samples[2], (Sample{"kick", 6, 0, 0, 0}));
    EXPECT_EQ(m.instruments[0].name, "string");
    // The high nibble of the finetune byte is Protracker's finetune.
    EXPECT_EQ(m.instruments[0].subInstruments[0], (SubInstrument{.volume = 50, .pan = 128, .finetune = -16, .sampleIndex = 0}));
    EXPECT_EQ(m.instruments[2].subInstruments[0].finetune, 112);
    // An empty sample still has its sub-instrument.
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[1].subInstruments[0].sampleIndex, 1);

    const Patch* first = run->drivers.patch(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(first->data.begin(), first->data.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(run->drivers.patch(1), nullptr);
    const Patch* kick = run->drivers.patch(2);
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(kick->data.begin(), kick->data.begin() + 6), (Bytes{20, 21, 22, 23, 24, 25}));
}

TEST(EmodLoader, NotesAndEffects) {
    struct Case {
        int note, effect, param;
        Event event;
    };
    const Case cases[] = {
        {0, 0x0, 0x00, {37, 1, 0, 0, 0, 0, 0}},          {255, 0x0, 0x00, {0, 1, 0, 0, 0, 0, 0}},
        {59, 0x0, 0x00, {96, 1, 0, 0, 0, 0, 0}},         {60, 0x0, 0x00, {0, 1, 0, 0, 0, 0, 0}},
        {12, 0x6, 0x00, {49, 1, 0, fx::Vibrato, 0, 0, 0}}, {12, 0x2, 0x00, {49, 1, 0, 0, 0, 0, 0}},
        {12, 0x2, 0x03, {49, 1, 0, fx::PortaDown, 3, 0, 0}}, {12, 0x3F, 0x07, {49, 1, 0, fx::SpeedTempo, 7, 0, 0}},
        {12, 0xE, 0x91, {49, 1, 0, fx::Extended, 0x91, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.note << " " << c.effect << " " << c.param);
        EmodSpec spec;
        spec.cells = {{.row = 4, .channel = 1, .instrument = 1, .note = c.note, .effect = c.effect, .param = c.param}};
        const auto run = test::runLoader(loadEmod, test::buildEmod(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 1, 4), c.event);
    }
}

TEST(EmodLoader, ReportsHeaderInstrumentsPatternsAndSamples) {
    const auto run = test::runLoader(loadEmod, test::buildEmod(fieldSpec()), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module title   : emod fixture\n"
              "Module type    : EMOD v2 (Quadra Composer)\n"
              "Author name    : someone\n"
              "     Instrument name      Len  LBeg LEnd L Vol Fin\n"
              "[ 0] string               0008 0002 0006 L V32 -1\n"
              "[ 2] kick                 0006 0000 0000   V40 +7\n"
              "Module length  : 3\n"
              "Stored patterns: 2 ..\n"
              "Stored samples : 3 ...\n");
}

TEST(EmodLoader, DamagedChunksStayInside) {
    Bytes other = test::buildEmod(EmodSpec{});
    other[9] = 'X';
    EXPECT_EQ(test::runLoader(loadEmod, other)->result, ld::NotThisFormat);
    other = test::buildEmod(EmodSpec{});
    other[1] = 'X';
    EXPECT_EQ(test::runLoader(loadEmod, other)->result, ld::NotThisFormat);

    // The pattern data ends inside the first pattern: the rest is no event.
    EmodSpec spec = fieldSpec();
    spec.writeSamples = false;
    Bytes cut = test::buildEmod(spec);
    cut.resize(cut.size() - (16 + 64) * 16 + 4 * 16 + 3);
    auto run = test::runLoader(loadEmod, cut, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 2, 3, 15), Event{});
    EXPECT_EQ(eventOf(run->module, 2, 0, 3), Event{});
    EXPECT_EQ(eventOf(run->module, 2, 0, 5), Event{});
    EXPECT_EQ(run->drivers.patch(0), nullptr);

    // Sample data shorter than the lengths: what is there is kept.
    spec = fieldSpec();
    spec.samples[2].lengthWords = 1000;
    run = test::runLoader(loadEmod, test::buildEmod(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    ASSERT_NE(run->drivers.patch(2), nullptr);
    EXPECT_EQ(run->drivers.patch(2)->data[5], 25);

    // A pattern named twice keeps the last entry's rows; a second header
    // chunk and chunks of other ids are passed over; chunks before the
    // header find no tables.
    spec = EmodSpec{};
    spec.directory = {{1, 64}, {1, 8}};
    spec.cells = {{.entry = 0, .row = 40, .channel = 0, .instrument = 1, .note = 1},
                  {.entry = 1, .row = 7, .channel = 0, .instrument = 1, .note = 2}};
    spec.extraChunks = {{"EMIC", Bytes(60, 0)}, {"JUNK", Bytes(5, 1)}};
    run = test::runLoader(loadEmod, test::buildEmod(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.patternCount, 2);
    EXPECT_EQ(run->module.patterns[1].rows, 8);
    EXPECT_EQ(eventOf(run->module, 1, 0, 7).note, 39);

    // Pattern and sample data before the header: nothing to fill yet.
    const Bytes tail = test::buildEmod(EmodSpec{});
    test::ByteWriter early;
    early.raw("FORM").u32be(0).raw("EMOD");
    early.raw("PATT").u32be(16).fill(16, 1).raw("8SMP").u32be(8).fill(8, 2);
    early.raw(Bytes(tail.begin() + 12, tail.end()));
    run = test::runLoader(loadEmod, early.take());
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.patternCount, 1);
}

}  // namespace
}  // namespace trv
