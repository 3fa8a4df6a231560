// Impulse Tracker playing rules, from a file built by the fixture writer
// through the real loader to the voices: the global volume and the sample
// global volume, note off with and without a volume envelope, and tempo
// slides (played and estimated).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "support/it_builder.h"
#include "support/loaded_player.h"

namespace trv {
namespace {

using test::ItCell;
using test::ItEnvelopeSpec;
using test::ItInstrumentSpec;
using test::ItPatternSpec;
using test::ItSampleSpec;
using test::ItSpec;

constexpr int kNoVoice = -1;
constexpr int kC5 = 60;          // stored IT note
constexpr int kNoteOff = 0xFF;   // stored "==="
constexpr int kInstrumentsFlags = 0x0D;   // stereo, instruments, linear slides
constexpr int kSamplesFlags = 0x09;       // stereo, linear slides
constexpr int kT = 20, kV = 22, kW = 23;

ItPatternSpec pattern(int rows, std::vector<ItCell> cells) {
    ItPatternSpec p;
    p.rows = rows;
    p.cells = std::move(cells);
    return p;
}

std::vector<int> rep(int value, int n) { return std::vector<int>(static_cast<std::size_t>(n), value); }
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ItSampleSpec loudSample(int globalVolume = 64) {
    ItSampleSpec s;
    s.data.assign(32, 0x20);
    s.globalVolume = globalVolume;
    return s;
}

ItInstrumentSpec plainInstrument(int fadeout = 0) {
    ItInstrumentSpec in;
    in.keyboard = ItInstrumentSpec::identityKeyboard(1);
    in.fadeout = fadeout;
    return in;
}

// The voice volume of channel 0 over the first `count` ticks.
std::vector<int> voiceVolumes(const test::PlayerHarness& h, std::size_t count) {
    std::vector<int> got;
    for (const auto& t : h.ticks) {
        if (got.size() == count) break;
        got.push_back(t.channels.at(0).voiceVolume);
    }
    return got;
}

// --- global volume and sample global volume ---------------------------------

struct VolumeCase {
    std::string name;
    bool instruments;
    int headerGlobalVolume;
    int sampleGlobalVolume;
    std::vector<ItCell> extra;      // besides the note at row 0
    std::vector<int> voice;         // channel 0's voice volume, first tick of rows 0..3
    std::vector<int> globalWord;    // the global volume word of rows 0..3
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class ItVolumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(ItVolumes, VoiceAndGlobalVolumePerRow) {
    const VolumeCase& c = GetParam();
    ItSpec s;
    s.flags = c.instruments ? kInstrumentsFlags : kSamplesFlags;
    s.globalVolume = c.headerGlobalVolume;
    if (c.instruments) s.instruments = {plainInstrument()};
    s.samples = {loudSample(c.sampleGlobalVolume)};
    std::vector<ItCell> cells{{.row = 0, .channel = 0, .note = kC5, .instrument = 1}};
    cells.insert(cells.end(), c.extra.begin(), c.extra.end());
    s.patterns = {pattern(4, cells)};
    const auto run = test::loadAndPlay(loadIt, test::buildIt(s));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    std::vector<int> voice, global;
    for (const auto& t : run.player->ticks) {
        if (t.tick != 0) continue;
        voice.push_back(t.channels.at(0).voiceVolume);
        global.push_back(t.globalVolume);
    }
    EXPECT_EQ(voice, c.voice);
    EXPECT_EQ(global, c.globalWord);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItVolumes,
    ::testing::Values(
        // The global volume runs 0..128; the header's value is where the song starts.
        VolumeCase{"HeaderFullVolume", true, 128, 64, {}, rep(64, 4), rep(128, 4)},
        VolumeCase{"HeaderHalfVolume", true, 64, 64, {}, rep(32, 4), rep(64, 4)},
        VolumeCase{"HeaderAbove128IsFull", true, 200, 64, {}, rep(64, 4), rep(128, 4)},
        // V40 is half of IT's range, V80 all of it; more is full volume.
        VolumeCase{"V40IsHalfVolume", true, 128, 64, {{.row = 1, .channel = 0, .command = kV, .param = 0x40}},
                   {64, 32, 32, 32}, {128, 64, 64, 64}},
        VolumeCase{"V80IsFullVolume", true, 32, 64, {{.row = 1, .channel = 0, .command = kV, .param = 0x80}},
                   {16, 64, 64, 64}, {32, 128, 128, 128}},
        VolumeCase{"VFFStopsAt128", true, 32, 64, {{.row = 1, .channel = 0, .command = kV, .param = 0xFF}},
                   {16, 64, 64, 64}, {32, 128, 128, 128}},
        // W80 slides up by 8 on five ticks of the row, up to 128.
        VolumeCase{"WSlidesUpTo128", true, 96, 64, {{.row = 0, .channel = 0, .command = kW, .param = 0x80},
                                                    {.row = 1, .channel = 0, .command = kW, .param = 0x80}},
                   {48, 64, 64, 64}, {96, 128, 128, 128}},
        // The sample's global volume counts in both modes.
        VolumeCase{"SampleGlobalVolumeInInstrumentMode", true, 128, 32, {}, rep(32, 4), rep(128, 4)},
        VolumeCase{"SampleGlobalVolumeInSampleMode", false, 128, 32, {}, rep(32, 4), rep(128, 4)},
        VolumeCase{"BothGlobalVolumesInSampleMode", false, 64, 16, {}, rep(8, 4), rep(64, 4)}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

// --- note off ----------------------------------------------------------------

// Holds at full volume until released, then falls to 0 in four ticks.
ItEnvelopeSpec heldThenFalling() {
    ItEnvelopeSpec e;
    e.flags = 1 | 4;   // on, sustain loop
    e.points = {{64, 0}, {0, 4}};
    return e;
}

// Full volume for ever: a loop over its two points.
ItEnvelopeSpec loopedFull() {
    ItEnvelopeSpec e;
    e.flags = 1 | 2;   // on, loop
    e.points = {{64, 0}, {64, 2}};
    e.loopStart = 0;
    e.loopEnd = 1;
    return e;
}

// A stored fadeout of 256 takes a note from full volume to silence in four ticks.
constexpr int kFourTickFade = 256;

struct NoteOffCase {
    std::string name;
    bool instruments;
    int fadeout;                    // as stored
    ItEnvelopeSpec volumeEnvelope;
    std::vector<int> expected;      // voice volume over the ticks of row 1, where the note off is
};

void PrintTo(const NoteOffCase& c, std::ostream* os) { *os << c.name; }

class ItNoteOff : public ::testing::TestWithParam<NoteOffCase> {};

TEST_P(ItNoteOff, VoiceVolumeAfterNoteOff) {
    const NoteOffCase& c = GetParam();
    ItSpec s;
    s.flags = c.instruments ? kInstrumentsFlags : kSamplesFlags;
    if (c.instruments) {
        ItInstrumentSpec in = plainInstrument(c.fadeout);
        in.envelopes[0] = c.volumeEnvelope;
        s.instruments = {in};
    }
    s.samples = {loudSample()};
    s.patterns = {pattern(4, {{.row = 0, .channel = 0, .note = kC5, .instrument = 1},
                              {.row = 1, .channel = 0, .note = kNoteOff}})};
    const auto run = test::loadAndPlay(loadIt, test::buildIt(s));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    const auto volumes = voiceVolumes(*run.player, 18);
    EXPECT_EQ(std::vector<int>(volumes.begin(), volumes.begin() + 6), rep(64, 6));
    EXPECT_EQ(std::vector<int>(volumes.begin() + 6, volumes.end()), c.expected);
}

const ItEnvelopeSpec kEnvelopeOff{};

INSTANTIATE_TEST_SUITE_P(
    Table, ItNoteOff,
    ::testing::Values(
        // Without a volume envelope a note off starts the fade; with no fadeout the note sounds on.
        NoteOffCase{"NoEnvelopeNoFadeoutSoundsOn", true, 0, kEnvelopeOff, rep(64, 12)},
        NoteOffCase{"NoEnvelopeFades", true, kFourTickFade, kEnvelopeOff, cat({48, 32, 16}, rep(kNoVoice, 9))},
        // With an envelope it leaves the sustain loop; the envelope's end at 0 ends the note, unfaded.
        NoteOffCase{"EnvelopeReleasesWithoutFade", true, kFourTickFade, heldThenFalling(),
                    cat({64, 48, 32, 16}, rep(kNoVoice, 8))},
        // A looped envelope never ends, so the note off fades it.
        NoteOffCase{"LoopedEnvelopeFades", true, kFourTickFade, loopedFull(), cat({48, 32, 16}, rep(kNoVoice, 9))},
        // Sample mode: nothing fades the note.
        NoteOffCase{"SampleModeSoundsOn", false, 0, kEnvelopeOff, rep(64, 12)}),
    [](const ::testing::TestParamInfo<NoteOffCase>& info) { return info.param.name; });

// --- tempo slides -----------------------------------------------------------------

struct TempoCase {
    std::string name;
    int tempo;                      // initial
    std::vector<ItCell> cells;      // channel 0
    std::vector<int> rowTempos;     // the tempo word of rows 0..5
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

class ItTempo : public ::testing::TestWithParam<TempoCase> {};

constexpr double kTimingSlackMs = 100.0;

ItSpec tempoSong(const TempoCase& c) {
    ItSpec s;
    s.flags = kSamplesFlags;
    s.tempo = c.tempo;
    s.samples = {loudSample()};
    std::vector<ItCell> cells{{.row = 0, .channel = 0, .note = kC5, .instrument = 1}};
    for (ItCell cell : c.cells) {
        if (cell.row == 0) {
            cells[0].command = cell.command;
            cells[0].param = cell.param;
        } else {
            cells.push_back(cell);
        }
    }
    s.patterns = {pattern(6, cells)};
    return s;
}

TEST_P(ItTempo, RowTemposAndLength) {
    const TempoCase& c = GetParam();
    const auto run = test::loadAndPlay(loadIt, test::buildIt(tempoSong(c)));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    std::vector<int> tempos;
    for (const auto& t : run.player->ticks)
        if (t.tick == 0) tempos.push_back(t.tempo);
    EXPECT_EQ(tempos, c.rowTempos);
    // The song scan times every tick at the tempo the mixer gives it. (The
    // render also holds a tick after the song's end, and its first tick has
    // the mixer's starting length; a set tempo counts for its whole row in
    // the scan but reaches the mixer a tick later: that is the slack.)
    const auto& h = *run.player;
    const double renderedMs = 1000.0 * static_cast<double>(h.output.size()) / 2.0 / h.options.frequency;
    EXPECT_NEAR(run.loadResult, renderedMs, kTimingSlackMs);
}

// Speed 6: a slide moves the tempo on five ticks of each row.
INSTANTIATE_TEST_SUITE_P(
    Table, ItTempo,
    ::testing::Values(
        TempoCase{"T02SlidesDown", 125, {{.row = 0, .command = kT, .param = 0x02}, {.row = 1, .command = kT, .param = 0x02}},
                  {125, 115, 105, 105, 105, 105}},
        TempoCase{"T14SlidesUp", 125, {{.row = 1, .command = kT, .param = 0x14}, {.row = 2, .command = kT, .param = 0x14}},
                  {125, 125, 145, 165, 165, 165}},
        // T00 (and T10) slide by the channel's last amount again, in its direction.
        TempoCase{"T00RepeatsTheLastSlide", 125,
                  {{.row = 0, .command = kT, .param = 0x13}, {.row = 1, .command = kT, .param = 0x00},
                   {.row = 2, .command = kT, .param = 0x10}},
                  {125, 140, 155, 170, 170, 170}},
        // The slide stops at 32 and at 255.
        TempoCase{"SlideDownStopsAt32", 40, {{.row = 0, .command = kT, .param = 0x0F}, {.row = 1, .command = kT, .param = 0x00}},
                  {40, 32, 32, 32, 32, 32}},
        TempoCase{"SlideUpStopsAt255", 240, {{.row = 0, .command = kT, .param = 0x1F}}, {240, 255, 255, 255, 255, 255}},
        // A tempo of 32 or more is set as before.
        TempoCase{"T40SetsTempo64", 125, {{.row = 1, .command = kT, .param = 0x40}}, {125, 64, 64, 64, 64, 64}}),
    [](const ::testing::TestParamInfo<TempoCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv
