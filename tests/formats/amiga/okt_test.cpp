// Oktalyzer modules built as files and loaded: the Module field by field,
// the channel pairs, the effect table, the numbering of sample bodies among
// the non-empty samples, the load report, and chunks that are missing,
// repeated or out of place; rendered by trv: loops counted in words, and
// the 8-bit samples that a pair of channels does not play.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/amiga/commands.h"
#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/held_note_render.h"
#include "support/module_events.h"
#include "support/okt_writer.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/player_harness.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::OktCell;
using test::OktSample;
using test::OktSpec;

using test::eventOf;
using test::squareWave;

OktSpec pairedSpec() {
    OktSpec spec;
    spec.channelLayout = {0, 1, 1, 0};
    spec.speed = 4;
    spec.patternRows = {64, 16};
    spec.orders = {1, 0, 1};
    // Loops in words, as Amiga channels count them.
    spec.samples = {{.name = "lead", .data = Bytes{1, 2, 3, 0x40, 0x3F, 0x7F, 1, 2}, .loopStart = 1, .loopLength = 2, .volume = 48, .mode = 0},
                    {.name = "gap", .volume = 10},
                    {.name = "bass", .data = Bytes{10, 20, 30, 40, 50, 60}, .loopStart = 0, .loopLength = 1, .volume = 64, .mode = 1}};
    spec.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 13, .sample = 0, .effect = 31, .param = 0x30},
                  {.pattern = 0, .row = 5, .channel = 5, .note = 1, .sample = 2, .effect = 1, .param = 3},
                  // The 8-bit sample on a channel of a pair: Oktalyzer plays nothing, and stops what played.
                  {.pattern = 0, .row = 6, .channel = 2, .note = 1, .sample = 2, .effect = 1, .param = 3},
                  {.pattern = 0, .row = 7, .channel = 2, .note = 1, .sample = 0},
                  {.pattern = 1, .row = 15, .channel = 3, .note = 0, .sample = 2, .effect = 28, .param = 3}};
    return spec;
}

TEST(OktLoader, LoadsTheModuleFieldByField) {
    const auto run = test::runLoader(loadOkt, test::buildOkt(pairedSpec()), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 6);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.trackCount, 12);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.initialSpeed, 4);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(m.header.instrumentCount, 3);
    EXPECT_EQ(m.header.sampleCount, 3);
    EXPECT_EQ(m.header.flags, 0);
    // The first order is the file's, not pattern 0.
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0, 1}));
    // Each position of a pair gives both of its channels its pan.
    const int pans[] = {0, 255, 255, 255, 255, 0};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(m.channels[static_cast<std::size_t>(c)].pan, pans[c]) << c;
    // The second channel of a pair plays at the first one's volume.
    const int shares[] = {-1, -1, 1, -1, 3, -1};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(m.channels[static_cast<std::size_t>(c)].sharesVolumeWith, shares[c]) << c;

    EXPECT_EQ(m.patterns[0].rows, 64);
    EXPECT_EQ(m.patterns[1].rows, 16);
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(m.tracks[6].rows, 16);
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 0x30, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 5, 5), (Event{37, 3, 0, fx::PortaUp, 3, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 6), (Event{note::Cut, 0, 0, fx::PortaUp, 3, 0, 0}));
    // A note on a pair plays at full note volume: the pair's volume decides.
    EXPECT_EQ(eventOf(m, 0, 2, 7), (Event{37, 1, 65, 0, 0, 0, 0}));
    // Without a note the sample byte means nothing.
    EXPECT_EQ(eventOf(m, 1, 3, 15), (Event{0, 0, 0, fx::SpeedTempo, 3, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 0), Event{});

    EXPECT_EQ(m.samples[0], (Sample{"lead", 8, 2, 6, smp::Loop}));
    EXPECT_EQ(m.samples[1], (Sample{"gap", 0, 0, 0, 0}));
    // A loop of one word is no loop.
    EXPECT_EQ(m.samples[2], (Sample{"bass", 6, 0, 2, 0}));
    EXPECT_EQ(m.instruments[0].name, "lead");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[0].subInstruments[0], (SubInstrument{.volume = 48, .pan = 128, .sampleIndex = 0}));
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 0);
    // The empty sample has no body: the next one is body (and patch) 1.
    EXPECT_EQ(m.instruments[2].subInstruments[0].sampleIndex, 1);
    EXPECT_EQ(run->options.moduleType, "Oktalyzer");

    // Body 0 is 7-bit data (doubled), body 1 is 8-bit and stored as it is.
    const Patch* lead = run->drivers.patch(0);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(lead->data.begin(), lead->data.begin() + 8), (Bytes{2, 4, 6, 0x80, 0x7E, 0xFE, 2, 4}));
    EXPECT_EQ(lead->length, 8);
    const Patch* bass = run->drivers.patch(1);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(bass->data.begin(), bass->data.begin() + 6), (Bytes{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(run->drivers.patch(2), nullptr);
}

TEST(OktLoader, EffectTable) {
    struct Case {
        int effect, param;
        std::uint8_t code, out;
    };
    const Case cases[] = {
        {1, 0x05, fx::PortaUp, 0x05},       {2, 0x21, fx::PortaDown, 0x21},     {25, 3, fx::PositionJump, 3},
        {28, 0x08, fx::SpeedTempo, 0x08},   {31, 0x40, fx::SetVolume, 0x40},    {31, 0x00, fx::SetVolume, 0x00},
        {31, 0x41, fx::VolumeSlide, 0x01},  {31, 0x48, fx::VolumeSlide, 0x08},  {31, 0x50, fx::VolumeSlide, 0x10},
        {31, 0x51, fx::VolumeSlide, 0x10},  {31, 0x55, fx::VolumeSlide, 0x50},  {31, 0x60, fx::VolumeSlide, 0x00},
        {31, 0x61, fx::Extended, 0xB1},     {31, 0x63, fx::Extended, 0xB3},     {31, 0x70, fx::Extended, 0xB0},
        {31, 0x71, fx::Extended, 0xA1},     {31, 0x7F, fx::Extended, 0xAF},     {31, 0x80, fx::Extended, 0xB0},
        {31, 0x81, fx::SetVolume, 0x81},    {10, 0x37, fx::Arpeggio, 0x97},     {11, 0x04, fx::Arpeggio, 0x04},
        {12, 0xC2, fx::Arpeggio, 0x02},     {12, 0x10, fx::Arpeggio, 0xB0},     {0, 0x12, 0, 0},
        {32, 0x05, 0, 0},                   {255, 0x05, 0, 0},
    };
    // The note slides and the release, which the player has only for Oktalyzer.
    const Case ownEffects[] = {{13, 0x02, fx::NoteSlideDown, 0x02},     {30, 0x05, fx::NoteSlideUp, 0x05},
                               {17, 0x01, fx::FineNoteSlideUp, 0x01},   {21, 0x0C, fx::FineNoteSlideDown, 0x0C},
                               {27, 0x00, fx::ReleaseLoop, 0x00}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(ownEffects), std::end(ownEffects));
    for (const Case& c : all) {
        SCOPED_TRACE(testing::Message() << c.effect << " " << c.param);
        OktSpec spec;
        spec.cells = {{.row = 2, .channel = 1, .effect = c.effect, .param = c.param}};
        const auto run = test::runLoader(loadOkt, test::buildOkt(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 1, 2), (Event{0, 0, 0, c.code, c.out, 0, 0}));
    }
}

// On a pair the volume commands are the pair's channel volume; other
// commands stay as they are.
TEST(OktLoader, VolumeCommandsOnAPairSetItsChannelVolume) {
    struct Case {
        int effect, param;
        std::uint8_t code, out;
    };
    const Case cases[] = {
        {31, 0x30, fx::SetChannelVolume, 0x30},       {31, 0x90, fx::SetChannelVolume, 0x40},
        {31, 0x44, fx::ChannelVolumeSlide, 0x04},     {31, 0x55, fx::ChannelVolumeSlide, 0x50},
        {31, 0x63, fx::FineChannelVolumeSlide, 0x03}, {31, 0x72, fx::FineChannelVolumeSlide, 0x20},
        {1, 0x05, fx::PortaUp, 0x05},                 {27, 0x00, fx::ReleaseLoop, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " " << c.param);
        OktSpec spec;
        spec.channelLayout = {1, 0, 0, 0};
        spec.cells = {{.row = 2, .channel = 1, .effect = c.effect, .param = c.param},
                      {.row = 2, .channel = 2, .effect = c.effect, .param = c.param}};
        const auto run = test::runLoader(loadOkt, test::buildOkt(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 1, 2), (Event{0, 0, 0, c.code, c.out, 0, 0}));
        // The single channel after the pair keeps the note volume's commands.
        EXPECT_EQ(eventOf(run->module, 0, 2, 2), (Event{0, 0, 0, oktCommand(c.effect, c.param).effect,
                                                        oktCommand(c.effect, c.param).param, 0, 0}));
    }
}

// The volume slides hidden in set volume, as the player runs them: 0x44
// slides down by 4 on every tick but the first, 0x72 raises by 2 once
// (each change heard in the tick that makes it).
TEST(OktLoader, VolumeSlidesPlayTickByTick) {
    OktSpec spec;
    spec.speed = 4;
    spec.samples = {{.name = "w", .data = Bytes(64, 0x20), .loopStart = 0, .loopLength = 32, .volume = 40}};
    spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0, .effect = 31, .param = 0x44},
                  {.row = 1, .channel = 0, .effect = 31, .param = 0x72}};
    const auto run = test::runLoader(loadOkt, test::buildOkt(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    test::PlayerHarness player(std::move(run->module), run->options.flags);
    ASSERT_EQ(player.play(), 0);
    EXPECT_EQ(player.trace(test::Probe::VoiceVolume, 8), (std::vector<int>{40, 36, 32, 28, 30, 30, 30, 30}));
}

// The note slides, tick by tick in semitones from the note (speed 4, each
// change heard in the tick that makes it): on every tick, the first too,
// or once per row; only on their own rows; within Oktalyzer's 36 notes.
// Channel 1 plays the note itself.
TEST(OktLoader, NoteSlidesStepInSemitones) {
    struct Case {
        std::string name;
        int note, effect, param;
        std::vector<int> semitones;   // ticks of rows 0 and 1 (both with the slide), then row 2 (without)
    };
    const Case cases[] = {
        {"DownEveryTick", 13, 13, 1, {-1, -2, -3, -4, -5, -6, -7, -8, -8, -8, -8, -8}},
        {"UpEveryTick", 13, 30, 2, {2, 4, 6, 8, 10, 12, 14, 16, 16, 16, 16, 16}},
        {"UpOnce", 13, 17, 1, {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"DownOnce", 13, 21, 3, {-3, -3, -3, -3, -6, -6, -6, -6, -6, -6, -6, -6}},
        {"UpStopsAtTheTopNote", 34, 30, 1, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"DownStopsAtTheFirstNote", 2, 21, 5, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"ZeroDoesNothing", 13, 30, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OktSpec spec;
        spec.speed = 4;
        spec.patternRows = {4};
        spec.samples = {{.name = "w", .data = Bytes(64, 0x20), .loopStart = 0, .loopLength = 32}};
        spec.cells = {{.row = 0, .channel = 0, .note = c.note, .sample = 0, .effect = c.effect, .param = c.param},
                      {.row = 1, .channel = 0, .effect = c.effect, .param = c.param},
                      {.row = 0, .channel = 1, .note = c.note, .sample = 0}};
        const auto run = test::runLoader(loadOkt, test::buildOkt(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        test::PlayerHarness player(std::move(run->module), run->options.flags);
        ASSERT_EQ(player.play(), 0);
        ASSERT_GE(player.ticks.size(), c.semitones.size());
        const double start = player.ticks[0].channels[1].voicePeriod;
        std::vector<int> heard;
        for (std::size_t t = 0; t < c.semitones.size(); ++t) {
            const double steps = 12 * std::log2(start / player.ticks[t].channels[0].voicePeriod);
            heard.push_back(static_cast<int>(std::lround(steps)));
            EXPECT_NEAR(steps, heard.back(), 0.05) << "tick " << t;   // on a note's own pitch
        }
        EXPECT_EQ(heard, c.semitones);
    }
}

// A pair plays at the one volume of its Amiga channel, which the volume
// commands of either channel set and slide; its notes never take their
// sample's volume. A single channel takes it with every note. Speed 2;
// the channel that changes the volume hears it in that tick, and the
// channels are updated from the last one down, so a change the second
// channel of the pair makes reaches the first in that very tick, and one
// the first makes reaches the second in the next.
TEST(OktLoader, APairSharesOneVolume) {
    OktSpec spec;
    spec.channelLayout = {1, 0, 0, 0};   // channels 0 and 1 a pair, 2 single
    spec.speed = 2;
    spec.patternRows = {6};
    spec.samples = {{.name = "half", .data = Bytes(64, 0x20), .loopStart = 0, .loopLength = 32, .volume = 32, .mode = 2},
                    {.name = "full", .data = Bytes(64, 0x20), .loopStart = 0, .loopLength = 32, .volume = 64, .mode = 2}};
    spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0},
                  {.row = 0, .channel = 1, .note = 13, .sample = 0, .effect = 31, .param = 0x30},
                  {.row = 0, .channel = 2, .note = 13, .sample = 0},
                  {.row = 1, .channel = 1, .effect = 31, .param = 0x10},
                  {.row = 2, .channel = 0, .note = 13, .sample = 1},
                  {.row = 2, .channel = 2, .note = 13, .sample = 1},
                  {.row = 3, .channel = 0, .effect = 31, .param = 0x44},
                  {.row = 4, .channel = 1, .effect = 31, .param = 0x72}};
    const auto run = test::runLoader(loadOkt, test::buildOkt(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    test::PlayerHarness player(std::move(run->module), run->options.flags);
    ASSERT_EQ(player.play(), 0);
    EXPECT_EQ(player.trace(test::Probe::VoiceVolume, 10, 0),
              (std::vector<int>{48, 48, 16, 16, 16, 16, 16, 12, 14, 14}));
    EXPECT_EQ(player.trace(test::Probe::VoiceVolume, 10, 1),
              (std::vector<int>{48, 48, 16, 16, 16, 16, 16, 16, 14, 14}));
    EXPECT_EQ(player.trace(test::Probe::VoiceVolume, 10, 2), (std::vector<int>{32, 32, 32, 32, 64, 64, 64, 64, 64, 64}));
}

TEST(OktLoader, NotesOutsideTheRangeAreNoNotes) {
    OktSpec spec;
    spec.samples = {{.name = "s", .data = Bytes(16, 1)}};
    spec.cells = {{.row = 0, .note = 36, .sample = 0}, {.row = 1, .note = 60, .sample = 0}, {.row = 2, .note = 61, .sample = 0},
                  {.row = 3, .note = 255, .sample = 7}};
    const auto run = test::runLoader(loadOkt, test::buildOkt(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(eventOf(run->module, 0, 0, 0), (Event{72, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(run->module, 0, 0, 1), (Event{96, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(run->module, 0, 0, 2), Event{});
    EXPECT_EQ(eventOf(run->module, 0, 0, 3), Event{});
}

TEST(OktLoader, ReportsSamplesPatternsAndBodies) {
    OktSpec spec = pairedSpec();
    const auto run = test::runLoader(loadOkt, test::buildOkt(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module type    : Oktalyzer\n"
              "[ 0] lead                 00008 00002 00006 L V30 M00\n"
              "[ 1] gap                  00000 00000 00000   V0a M01\n"
              "[ 2] bass                 00006 00000 00002   V40 M01\n"
              "Module length  : 3 patterns\n"
              "Stored patterns: 2 ..\n"
              "Stored samples : 3 ..\n");
    testing::internal::CaptureStderr();
    test::runLoader(loadOkt, test::buildOkt(spec), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(OktLoader, ChunksMissingRepeatedOrOutOfPlace) {
    // Not an Oktalyzer file.
    Bytes other = test::buildOkt(OktSpec{});
    other[3] = 'X';
    EXPECT_EQ(test::runLoader(loadOkt, other)->result, ld::NotThisFormat);

    // Bodies beyond the pattern count, sample bodies beyond the non-empty
    // samples, a second sample table and a channel layout after the
    // patterns are all passed over.
    OktSpec spec;
    spec.patternRows = {4, 4, 4};
    spec.patternCount = 2;
    spec.samples = {{.name = "one", .data = Bytes(8, 5)}};
    spec.extraChunks = {{"SBOD", Bytes(8, 9)},
                        {"SAMP", Bytes(64, 0)},
                        {"CMOD", Bytes{0, 1, 0, 1, 0, 1, 0, 1}},
                        {"XXXX", Bytes(3, 0)}};
    auto run = test::runLoader(loadOkt, test::buildOkt(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.patternCount, 2);
    EXPECT_EQ(run->module.header.channelCount, 4);
    EXPECT_EQ(run->module.tracks.size(), 8u);
    EXPECT_EQ(run->module.patterns.size(), 3u);
    EXPECT_EQ(run->module.samples.size(), 1u);
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->data[0], 5);
    EXPECT_EQ(run->drivers.patch(1), nullptr);

    // A row count larger than the body: only the stored rows are made.
    OktSpec big;
    big.patternRows = {4};
    Bytes bytes = test::buildOkt(big);
    const std::size_t rowsAt = bytes.size() - 4 * 4 * 4 - 2;
    bytes[rowsAt] = 0xFF;
    bytes[rowsAt + 1] = 0xFF;
    run = test::runLoader(loadOkt, bytes);
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.patterns[0].rows, 4);

    // More than 36 sample entries: the first 36 are kept.
    OktSpec many;
    for (int i = 0; i < 40; ++i) many.samples.push_back({.name = "s" + std::to_string(i), .data = Bytes(6, static_cast<std::uint8_t>(i))});
    run = test::runLoader(loadOkt, test::buildOkt(many), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.sampleCount, 36);
    EXPECT_EQ(run->module.instruments[35].name, "s35");
    ASSERT_NE(run->drivers.patch(35), nullptr);
    EXPECT_EQ(run->drivers.patch(35)->data[0], 35);
    EXPECT_EQ(run->drivers.patch(36), nullptr);

    // A pattern without a body has no rows; a body before the pattern count is ignored.
    OktSpec gaps;
    gaps.patternRows = {8};
    gaps.patternCount = 3;
    run = test::runLoader(loadOkt, test::buildOkt(gaps));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.patterns[0].rows, 8);
    EXPECT_EQ(run->module.patterns[1].rows, 0);
    EXPECT_EQ(run->module.patterns[2].rows, 0);

    // Only the signature: an empty module.
    run = test::runLoader(loadOkt, Bytes{'O', 'K', 'T', 'A', 'S', 'O', 'N', 'G'});
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.header.patternCount, 0);
}

// ---- rendered by trv ----

constexpr int kRate = 8000;
constexpr double kC4Rate = 8287;   // Oktalyzer's note 13 (key 48) plays a sample at the Amiga's C-3 rate

// A sample's loop in words: a first part of period 16, then a loop of
// period 64 that starts at word 128. Read as bytes, the loop would start in
// the first part and be half as long, sounding mostly at its pitch.
TEST(OktRender, LoopsAreCountedInWords) {
    OktSpec spec;
    Bytes data = squareWave(16, 16);
    const Bytes tail = squareWave(64, 8);
    data.insert(data.end(), tail.begin(), tail.end());
    spec.samples = {{.name = "two", .data = data, .loopStart = 128, .loopLength = 256, .mode = 2}};
    spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0}};
    const test::Rendering r = test::renderModule(test::buildOkt(spec), "loop.okt", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.pcm.size(), std::size_t{kRate});
    const double loop = test::keyFrequency(kC4Rate, 48, 64);
    EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, kRate / 5, kRate), loop, loop * 0.01);
}

// Release (R): a looped note leaves its loop at the loop's end and plays
// the rest of its sample, then stops. With a note on the same row the note
// plays once through; the next note loops again. The sample: a first part
// of period 16, a loop of period 32, a last part of period 8 (words 256 to
// 512 loop).
TEST(OktRender, ReleaseLetsALoopedNotePlayOut) {
    OktSpec spec;
    Bytes data = squareWave(16, 32, 60);
    for (const Bytes& part : {squareWave(32, 16, 60), squareWave(8, 256, 60)}) data.insert(data.end(), part.begin(), part.end());
    spec.samples = {{.name = "rel", .data = data, .loopStart = 256, .loopLength = 256, .mode = 2}};
    spec.patternRows = {32};
    spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0},
                  {.row = 8, .channel = 0, .effect = 27},
                  {.row = 16, .channel = 0, .note = 13, .sample = 0, .effect = 27},
                  {.row = 24, .channel = 0, .note = 13, .sample = 0}};
    const test::Rendering r = test::renderModule(test::buildOkt(spec), "release.okt", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    constexpr std::size_t kRow = kRate * 6 / 50;
    ASSERT_GE(r.pcm.size(), 32 * kRow);
    const double loop = test::keyFrequency(kC4Rate, 48, 32), last = test::keyFrequency(kC4Rate, 48, 8);
    EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, 2 * kRow, 8 * kRow), loop, loop * 0.01);
    // The loop's pass ends within 62 ms; the last part lasts 247 ms.
    EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, 8 * kRow + 600, 10 * kRow), last, last * 0.01);
    EXPECT_EQ(test::peakLevel(r.pcm, 11 * kRow, 16 * kRow), 0);
    // Once through: first part, one pass of the loop, the last part.
    EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, 16 * kRow + 1100, 18 * kRow), last, last * 0.01);
    EXPECT_EQ(test::peakLevel(r.pcm, 20 * kRow, 24 * kRow), 0);
    EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, 26 * kRow, 32 * kRow), loop, loop * 0.01);
}

// Which samples sound on a channel of a pair and on a single channel. A
// pair is mixed in software into one Amiga channel, which holds two 7-bit
// samples: Oktalyzer does not play an 8-bit (mode 1) sample there, and the
// note still ends the one before it. A 7-bit sample is kept on single
// channels too, where the tracker's own demo songs use it.
TEST(OktRender, PairedChannelsDoNotPlayEightBitSamples) {
    struct Case {
        std::string name;
        int layoutWord;   // of the first position: 0 one channel, 1 a pair
        int mode;         // of the second note's sample
        bool sounds;
    };
    const Case cases[] = {{"PairMode0", 1, 0, true},   {"PairMode1", 1, 1, false},   {"PairMode2", 1, 2, true},
                          {"SingleMode0", 0, 0, true}, {"SingleMode1", 0, 1, true}, {"SingleMode2", 0, 2, true}};
    constexpr int kRowFrames = kRate * 6 / 50;   // speed 6 at 50 ticks a second
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OktSpec spec;
        spec.channelLayout = {c.layoutWord, 0, 0, 0};
        spec.patternRows = {16};
        const Bytes wave = squareWave(32, 64, 60);   // 7-bit data fits -64..63
        spec.samples = {{.name = "first", .data = wave, .loopStart = 0, .loopLength = 1024, .mode = 2},
                        {.name = "second", .data = wave, .loopStart = 0, .loopLength = 1024, .mode = c.mode}};
        // The first note, then the second an octave higher on the same channel.
        spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0}, {.row = 4, .channel = 0, .note = 25, .sample = 1}};
        const test::Rendering r = test::renderModule(test::buildOkt(spec), "pair.okt", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.pcm.size(), std::size_t{16 * kRowFrames});
        const double first = test::keyFrequency(kC4Rate, 48, 32);
        EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, kRowFrames, 3 * kRowFrames), first, first * 0.01);
        const std::size_t from = 5 * kRowFrames, to = 12 * kRowFrames;
        if (c.sounds) {
            EXPECT_NEAR(test::crossingFrequency(r.pcm, kRate, from, to), 2 * first, 2 * first * 0.01);
        } else {
            EXPECT_EQ(test::peakLevel(r.pcm, from, to), 0);
        }
    }
}

}  // namespace
}  // namespace trv
