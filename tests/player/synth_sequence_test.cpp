// The volume and waveform sequences of OctaMED synthetic instruments,
// played from loaded MMD fixtures and observed tick by tick on the voice:
// its volume, the waveform (patch) it plays and its period.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/loaded_player.h"
#include "support/mmd_writer.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::Bytes;

constexpr int kTicksPerLine = 4;

// One row of notes: a synthetic instrument with three waveforms (samples
// 0, 1 and 2) plays from row 0; `secondRow` adds a note on row 1.
enum class SecondRow { None, NoteWithInstrument, NoteOnly };

test::MmdSpec synthSong(const Bytes& volume, const Bytes& waveform, int speed, SecondRow second = SecondRow::None,
                        int command = 0, int param = 0, int ticksPerLine = kTicksPerLine) {
    test::MmdSpec spec;
    spec.version = 1;
    spec.blocks = {{.tracks = 1, .lines = 8}};
    spec.ticksPerLine = ticksPerLine;
    spec.tempo = 33;
    test::MmdInstrument ins;
    ins.type = -1;
    ins.waveforms = {Bytes(32, 0x40), Bytes(32, 0x50), Bytes(32, 0x60)};
    ins.volumeSequence = volume;
    ins.waveformSequence = waveform;
    ins.volumeSpeed = speed;
    ins.volume = 64;
    spec.instruments = {ins};
    spec.cells = {{.row = 0, .track = 0, .note = 13, .instrument = 1, .command = command, .param = param}};
    if (second == SecondRow::NoteWithInstrument) spec.cells.push_back({.row = 1, .track = 0, .note = 13, .instrument = 1});
    if (second == SecondRow::NoteOnly) spec.cells.push_back({.row = 1, .track = 0, .note = 13});
    return spec;
}

struct SynthCase {
    std::string name;
    Bytes volume;
    Bytes waveform;
    int speed = 1;
    SecondRow second = SecondRow::None;
    std::vector<int> volumes;   // the voice's volume on each tick from the first; empty: not checked
    std::vector<int> samples;   // the voice's patch on each tick; empty: not checked
};
void PrintTo(const SynthCase& c, std::ostream* os) { *os << c.name; }

class SynthSequence : public ::testing::TestWithParam<SynthCase> {};

TEST_P(SynthSequence, RunsItsCommandsAtItsSpeed) {
    const SynthCase& c = GetParam();
    const test::LoadedPlay play = test::loadAndPlay(loadMmd, test::buildMmd(synthSong(c.volume, c.waveform, c.speed, c.second)));
    ASSERT_GE(play.loadResult, 0);
    ASSERT_EQ(play.playResult, 0);
    const auto& ticks = play.player->ticks;
    const std::size_t count = std::max(c.volumes.size(), c.samples.size());
    ASSERT_GE(ticks.size(), count);
    std::vector<int> volumes, samples;
    for (std::size_t t = 0; t < count; ++t) {
        volumes.push_back(ticks[t].channels.at(0).voiceVolume);
        samples.push_back(ticks[t].channels.at(0).voiceSample);
    }
    if (!c.volumes.empty()) {
        EXPECT_EQ(volumes, c.volumes);
    }
    if (!c.samples.empty()) {
        EXPECT_EQ(samples, c.samples);
    }
}

const Bytes kHold{0x40, 0xFF};   // full volume, then halt
const Bytes kStay{0xFF};         // the waveform stays

INSTANTIATE_TEST_SUITE_P(
    Commands, SynthSequence,
    ::testing::Values(
        // Volume sequence.
        SynthCase{"SetWaitSetHalt", {0x40, 0xF1, 0x03, 0x20, 0xFF}, kStay, 1, SecondRow::None, {64, 64, 64, 64, 64, 32, 32, 32}, {}},
        SynthCase{"SlideDown", {0x30, 0xF2, 0x04, 0xFF}, kStay, 1, SecondRow::None, {48, 44, 40, 36, 32, 28}, {}},
        SynthCase{"SlideUpStopsAtFullVolume", {0x3C, 0xF3, 0x03, 0xFF}, kStay, 1, SecondRow::None, {60, 63, 64, 64}, {}},
        SynthCase{"SlideDownStopsAtSilence", {0x05, 0xF2, 0x04, 0xFF}, kStay, 1, SecondRow::None, {5, 1, 0, 0}, {}},
        SynthCase{"JumpGoesBackToTheByteAfterItsTarget", {0x10, 0x20, 0x30, 0xFE, 0x00}, kStay, 1, SecondRow::None,
                  {16, 32, 48, 48, 32, 48, 48, 32}, {}},
        SynthCase{"HaltOnFB", {0x10, 0xFB, 0x20}, kStay, 1, SecondRow::None, {16, 16, 16, 16}, {}},
        SynthCase{"VibratoBytesAreSkipped", {0xF4, 0x10, 0xF5, 0x20, 0x30, 0xFF}, kStay, 1, SecondRow::None, {64, 64, 48, 48}, {}},
        SynthCase{"RunsEveryThirdTick", {0x10, 0x20, 0x30, 0xFF}, kStay, 3, SecondRow::None,
                  {16, 16, 16, 32, 32, 32, 48, 48, 48, 48}, {}},
        SynthCase{"SpeedCommandSlowsTheNextRuns", {0xF0, 0x02, 0x10, 0x20, 0xFF}, kStay, 1, SecondRow::None,
                  {64, 16, 16, 32, 32, 32}, {}},
        SynthCase{"SpeedZeroStopsBothSequences", {0x10, 0xFF}, {0x01, 0xFF}, 0, SecondRow::None, {64, 64, 64}, {0, 0, 0}},
        SynthCase{"EndsWithoutAnEndCommand", {0x10, 0x20}, kStay, 1, SecondRow::None, {16, 32, 32, 32}, {}},
        SynthCase{"AnInstrumentOnANewRowRestarts", {0x10, 0x20, 0x30, 0x40, 0xFF}, kStay, 1, SecondRow::NoteWithInstrument,
                  {16, 32, 48, 64, 16, 32, 48, 64}, {}},
        SynthCase{"ANoteAloneContinues", {0x10, 0x20, 0x30, 0x38, 0x3C, 0xFF}, kStay, 1, SecondRow::NoteOnly,
                  {16, 32, 48, 56, 60, 60}, {}},
        // Waveform sequence.
        SynthCase{"SwitchesWaitsAndSwitches", kHold, {0x01, 0xF1, 0x01, 0x02, 0xFF}, 1, SecondRow::None, {}, {1, 1, 1, 2, 2}},
        SynthCase{"WaitsOnTheVolumeClock", kHold, {0x01, 0xF1, 0x01, 0x02, 0xFF}, 2, SecondRow::None, {},
                  {1, 1, 1, 1, 1, 1, 2, 2}},
        SynthCase{"IgnoresAWaveformItLacks", kHold, {0x05, 0x01, 0xFF}, 1, SecondRow::None, {}, {0, 1, 1}},
        SynthCase{"SkipsUpToTheSkipEnd", kHold, {0xFC, 0x01, 0x02, 0xFD, 0x02, 0xFF}, 1, SecondRow::None, {}, {0, 2, 2}},
        SynthCase{"JumpsBack", kHold, {0x01, 0x02, 0x00, 0xFE, 0x00}, 1, SecondRow::None, {}, {1, 2, 0, 0, 2, 0, 0}},
        // Each sequence can move the other.
        SynthCase{"VolumeSequenceMovesTheWaveformSequence", {0x40, 0xFA, 0x03, 0xFF}, {0x01, 0xFF, 0x00, 0x02, 0xFF}, 1,
                  SecondRow::None, {64, 64, 64, 64}, {1, 1, 2, 2}},
        SynthCase{"WaveformSequenceMovesTheVolumeSequence", {0x10, 0xFF, 0x30, 0xFF}, {0xF1, 0x01, 0xFA, 0x02, 0xFF}, 1,
                  SecondRow::None, {16, 16, 16, 48, 48}, {0, 0, 0, 0, 0}}),
    test::NameField{});

std::vector<int> periods(const test::PlayerHarness& player, std::size_t count) {
    std::vector<int> out;
    for (std::size_t t = 0; t < count && t < player.ticks.size(); ++t) out.push_back(player.ticks[t].channels.at(0).voicePeriod);
    return out;
}

TEST(SynthSequence, WaveformSequenceSetsTheVibratoOfAVibratoRow) {
    // Command 4 with parameter 0 turns the vibrato on without changing it.
    // Sine: depth on the first run, rate on the second; the wave starts at
    // 0, so the pitch moves from the third tick.
    const auto sine = test::loadAndPlay(loadMmd, test::buildMmd(synthSong(kHold, {0xF4, 0x40, 0xF5, 0x08, 0xFF}, 1,
                                                                          SecondRow::None, 4, 0, 8)));
    ASSERT_GE(sine.loadResult, 0);
    const std::vector<int> p = periods(*sine.player, 8);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[1], p[0]);
    EXPECT_NE(p[2], p[0]);
    // Square, chosen on the first run: it starts at its top, so the depth
    // set on the second run moves the pitch at once.
    const auto square = test::loadAndPlay(loadMmd, test::buildMmd(synthSong(kHold, {0xF7, 0x02, 0xF4, 0x40, 0xFF}, 1,
                                                                            SecondRow::None, 4, 0, 8)));
    const std::vector<int> q = periods(*square.player, 8);
    ASSERT_EQ(q.size(), 8u);
    EXPECT_NE(q[1], q[0]);
    // Without vibrato commands the pitch stands still.
    const auto still = test::loadAndPlay(loadMmd, test::buildMmd(synthSong(kHold, kStay, 1, SecondRow::None, 4, 0, 8)));
    const std::vector<int> r = periods(*still.player, 8);
    EXPECT_EQ(r, std::vector<int>(8, r.at(0)));
}

TEST(SynthSequence, WaveformSequenceResetsTheSlidPeriod) {
    // A portamento up slides on every tick but the first; the fourth run
    // (tick 3) puts the period back where the note started, and that tick's
    // step moves it on from there.
    const auto play = test::loadAndPlay(loadMmd, test::buildMmd(synthSong(kHold, {0xF1, 0x02, 0xF6, 0xFF}, 1, SecondRow::None,
                                                                          1, 0x10, 8)));
    ASSERT_GE(play.loadResult, 0);
    const std::vector<int> p = periods(*play.player, 5);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_NE(p[1], p[0]);
    EXPECT_NE(p[2], p[1]);
    EXPECT_EQ(p[3], p[1]);
    EXPECT_EQ(p[4], p[2]);
}

}  // namespace
}  // namespace trv
