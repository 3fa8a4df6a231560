// OctaMED modules rendered by trv: each plays for the time its song scan
// estimates, in the classic tempo mode and in BPM mode, with its note at
// the pitch of its key; a synthetic instrument sounds at the level its
// volume sequence sets; the sample offset command, the instrument
// extension's loop flag, the channel and track volumes, a play sequence
// longer than other formats' order lists, sections played in turn, the two
// vibratos' depths and the special tempo commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/mmd_writer.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/test_names.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave
constexpr int kLines = 16;

// Key 48 plays a sample at the module's C-4 rate (8363 Hz for OctaMED),
// seen through the mixer's 6864 / 6847 step.
double keyFrequency(int key) { return 8363.0 * 6864.0 / 6847.0 * std::pow(2.0, (key - 48) / 12.0) / kWavePeriod; }

struct MmdRenderCase {
    std::string name;
    int version = 0;
    int tempo = 0;             // stored default tempo
    int flags2 = 0;            // BPM mode and beat length
    int note = 0;              // stored note
    double framesPerTick = 0;
    int key = 0;               // the key that sounds
};
void PrintTo(const MmdRenderCase& c, std::ostream* os) { *os << c.name; }

Bytes heldNote(const MmdRenderCase& c) {
    MmdSpec spec;
    spec.version = c.version;
    spec.tempo = c.tempo;
    spec.flags2 = c.flags2;
    spec.ticksPerLine = 6;
    spec.blocks = {{.tracks = 1, .lines = kLines}};
    MmdInstrument wave;
    wave.data = squareWave(kWavePeriod, 16);
    wave.loopLengthWords = static_cast<int>(wave.data.size() / 2);
    spec.instruments = {wave};
    spec.cells = {{.row = 0, .track = 0, .note = c.note, .instrument = 1}};
    return buildMmd(spec);
}

class MmdRender : public ::testing::TestWithParam<MmdRenderCase> {};

TEST_P(MmdRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) {
    const MmdRenderCase& c = GetParam();
    const Rendering r = renderModule(heldNote(c), "song.med", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : MMD" + std::to_string(c.version) + " (MED)\n"), std::string::npos) << r.err;
    const int frames = static_cast<int>(kLines * 6 * c.framesPerTick);
    // The song's ticks, then the one short buffer the end-of-song drain writes.
    EXPECT_GE(static_cast<int>(r.pcm.size()), frames);
    EXPECT_LE(static_cast<int>(r.pcm.size()), frames + kRate / 50);
    const int ms = static_cast<int>(1000.0 * frames / kRate);
    char estimate[64];
    std::snprintf(estimate, sizeof estimate, "Estimated time : %dmin%02ds\n", (ms + 500) / 60000, ((ms + 500) / 1000) % 60);
    EXPECT_NE(r.err.find(estimate), std::string::npos) << r.err;
    const std::size_t quarter = r.pcm.size() / 4;
    const double expected = keyFrequency(c.key);
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, quarter, 3 * quarter), expected, expected * 0.01);
    EXPECT_GT(peakLevel(r.pcm, quarter, 3 * quarter), 1000);
}

// Classic tempo: a tick lasts 0.66 / tempo seconds (tempos up to 10 are
// first scaled by 33 / 6). BPM mode: 2.5 / (tempo x beat length / 4) seconds.
INSTANTIATE_TEST_SUITE_P(
    TempoModes, MmdRender,
    ::testing::Values(MmdRenderCase{"Mmd0Classic", 0, 6, 0x00, 13, kRate * 0.66 / 33, 48},
                      MmdRenderCase{"Mmd1Bpm", 1, 125, 0x23, 25, kRate * 2.5 / 125, 60},
                      // Version 2 plays its notes where version 1 does; version 3 two octaves lower.
                      MmdRenderCase{"Mmd2Classic", 2, 40, 0x00, 13, kRate * 0.66 / 40, 48},
                      MmdRenderCase{"Mmd3Bpm", 3, 60, 0x27, 49, kRate * 2.5 / 120, 60}),
    NameField{});

TEST(MmdRender, SyntheticInstrumentFollowsItsVolumeSequence) {
    MmdSpec spec;
    spec.version = 1;
    spec.tempo = 33;
    spec.ticksPerLine = 6;
    spec.blocks = {{.tracks = 1, .lines = kLines}};
    MmdInstrument synth;
    synth.type = -1;
    synth.waveforms = {squareWave(kWavePeriod, 1)};
    // Full volume for 49 runs (set, then wait 47 after the wait command's
    // own run), then a quarter of it.
    synth.volumeSequence = {0x40, 0xF1, 0x2F, 0x10, 0xFF};
    synth.waveformSequence = {0x00, 0xFF};
    synth.volumeSpeed = 1;
    spec.instruments = {synth};
    spec.cells = {{.row = 0, .track = 0, .note = 25, .instrument = 1}};
    const Rendering r = renderModule(buildMmd(spec), "synth.med", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    constexpr std::size_t kTick = 160;   // 0.66 / 33 s at 8000 Hz
    ASSERT_GE(r.pcm.size(), 96 * kTick);
    const int loud = peakLevel(r.pcm, 5 * kTick, 48 * kTick);
    const int quiet = peakLevel(r.pcm, 51 * kTick, 95 * kTick);
    EXPECT_GT(loud, 1000);
    EXPECT_GT(quiet, 250);
    EXPECT_NEAR(static_cast<double>(loud) / quiet, 4.0, 0.4);
}

constexpr int kBpmTickFrames = kRate / 50;   // BPM mode, tempo 125: 20 ms a tick

// One track of one block, BPM mode at tempo 125 and 6 ticks a line.
MmdSpec oneTrack(int version, const MmdInstrument& instrument, std::vector<MmdCell> cells) {
    MmdSpec spec;
    spec.version = version;
    spec.tempo = 125;
    spec.flags2 = 0x23;
    spec.ticksPerLine = 6;
    spec.blocks = {{.tracks = 1, .lines = kLines}};
    spec.instruments = {instrument};
    spec.cells = std::move(cells);
    return spec;
}

// Command 19 starts the sample xx * 256 bytes in: here in its second part,
// whose wave is four times as fast.
TEST(MmdRender, SampleOffsetStartsFurtherIn) {
    MmdInstrument sample;
    sample.data = squareWave(kWavePeriod, 32);                        // 1024 bytes
    const Bytes fast = squareWave(kWavePeriod / 4, 512);
    sample.data.insert(sample.data.end(), fast.begin(), fast.end());
    for (const auto& [param, frequency] : {std::pair{0, keyFrequency(48)}, std::pair{4, 4 * keyFrequency(48)}}) {
        const Rendering r = renderModule(buildMmd(oneTrack(1, sample, {{.row = 0, .note = 13, .instrument = 1, .command = 0x19, .param = param}})),
                                         "offset.med", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.pcm.size(), std::size_t{kRate / 10});
        EXPECT_NEAR(crossingFrequency(r.pcm, kRate, kRate / 50, kRate / 10), frequency, frequency * 0.01) << param;
    }
}

// Later OctaMEDs say in the instrument extension whether a sample loops: a
// loop left in the song record with the flag off is not played (a short
// hi-hat would otherwise buzz at its loop's pitch).
TEST(MmdRender, InstrumentExtensionSwitchesTheLoop) {
    for (const int flags : {0x00, 0x01}) {
        MmdInstrument hat;
        hat.data = squareWave(kWavePeriod, 8);   // 256 bytes: 31 ms
        hat.loopLengthWords = static_cast<int>(hat.data.size() / 2);
        hat.extFlags = flags;
        MmdSpec spec = oneTrack(1, hat, {{.row = 0, .note = 13, .instrument = 1}});
        spec.extEntryBytes = 6;
        const Rendering r = renderModule(buildMmd(spec), "hat.med", kRate);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.pcm.size(), std::size_t{kRate / 2});
        EXPECT_GT(peakLevel(r.pcm, 0, kRate / 100), 1000) << flags;
        const int late = peakLevel(r.pcm, kRate / 10, kRate / 2);
        if (flags != 0) EXPECT_GT(late, 1000);
        else EXPECT_EQ(late, 0);
    }
}

// The song's channel volumes (versions 0 and 1) and track-volume table
// (versions 2 and 3) scale their tracks: a quarter volume is a quarter of
// the amplitude.
TEST(MmdRender, ChannelAndTrackVolumesScaleTheirTracks) {
    MmdInstrument wave;
    wave.data = squareWave(kWavePeriod, 16);
    wave.loopLengthWords = static_cast<int>(wave.data.size() / 2);
    for (const int version : {1, 2, 3}) {
        double rms[2] = {};
        for (const int volume : {64, 16}) {
            MmdSpec spec = oneTrack(version, wave, {{.row = 0, .note = 37, .instrument = 1}});
            spec.channelVolumes[0] = volume;
            if (version >= 2) spec.trackVolumes = {volume};
            const Rendering r = renderModule(buildMmd(spec), "volume.med", kRate);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_GE(r.pcm.size(), std::size_t{kRate / 2});
            rms[volume == 16] = rmsLevel(r.pcm, kRate / 10, kRate / 2);
        }
        ASSERT_GT(rms[0], 1000) << version;
        EXPECT_NEAR(rms[0] / rms[1], 4.0, 0.2) << version;
    }
}

// A version-2 play sequence of 300 entries plays to its end: the block
// that holds the song's only note is its 281st entry.
TEST(MmdRender, PlaysAPlaySequenceLongerThan255Entries) {
    MmdInstrument wave;
    wave.data = squareWave(kWavePeriod, 16);
    wave.loopLengthWords = static_cast<int>(wave.data.size() / 2);
    MmdSpec spec = oneTrack(2, wave, {{.block = 1, .row = 0, .note = 13, .instrument = 1}});
    spec.ticksPerLine = 1;
    spec.blocks = {{.tracks = 1, .lines = 1}, {.tracks = 1, .lines = 1}};
    spec.orders.assign(300, 0);
    spec.orders[280] = 1;
    const Rendering r = renderModule(buildMmd(spec), "long.med", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Estimated time : 0min06s\n"), std::string::npos) << r.err;
    ASSERT_GE(r.pcm.size(), std::size_t{300 * kBpmTickFrames});
    EXPECT_EQ(peakLevel(r.pcm, 0, 279 * kBpmTickFrames), 0);
    const double expected = keyFrequency(48);
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, 281 * kBpmTickFrames, 299 * kBpmTickFrames), expected, expected * 0.01);
}

// The pitch of 10 ms windows between frames `from` and `to`: its swing in
// cents, and how many times it rises from low to high (the cycles).
struct PitchSwing {
    double cents = 0;
    int cycles = 0;
};
PitchSwing pitchSwing(const std::vector<std::int16_t>& pcm, int rate, std::size_t from, std::size_t to) {
    std::vector<double> track;
    for (std::size_t at = from; at + rate / 100 <= std::min(to, pcm.size()); at += rate / 100)
        track.push_back(crossingFrequency(pcm, rate, at, at + rate / 100));
    if (track.empty()) return {};
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    if (*low <= 0) return {};
    // A cycle is counted on the way up from the lower quarter to the upper one.
    const double quarter = std::pow(*high / *low, 0.25);
    PitchSwing s{1200.0 * std::log2(*high / *low), 0};
    bool down = false;
    for (const double f : track) {
        if (f < *low * quarter) down = true;
        if (down && f > *high / quarter) {
            ++s.cycles;
            down = false;
        }
    }
    return s;
}

// OctaMED's 04 is its first vibrato, twice as fast and as deep as 14,
// which keeps Protracker's.
TEST(MmdRender, VibratoFourIsTwiceAsFastAndDeepAsFourteen) {
    constexpr int kHighRate = 44100;
    MmdInstrument wave;
    wave.data = squareWave(kWavePeriod, 16);
    wave.loopLengthWords = static_cast<int>(wave.data.size() / 2);
    PitchSwing swing[2];
    for (const int command : {0x14, 0x04}) {
        std::vector<MmdCell> cells;
        for (int row = 0; row < kLines; ++row)
            cells.push_back({.row = row,
                             .note = row == 0 ? 37 : 0,
                             .instrument = row == 0 ? 1 : 0,
                             .command = command,
                             .param = 0x28});
        const Rendering r = renderModule(buildMmd(oneTrack(1, wave, cells)), "vibrato.med", kHighRate);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.pcm.size(), std::size_t{2 * kHighRate - kHighRate / 10});
        swing[command == 0x04] = pitchSwing(r.pcm, kHighRate, kHighRate / 10, 2 * kHighRate - kHighRate / 10);
    }
    // Rate 2 moves 2 of the wave's 64 steps a tick: 2.7 cycles in 1.7 s of 20 ms ticks.
    EXPECT_GT(swing[0].cents, 30);
    EXPECT_NEAR(swing[1].cents / swing[0].cents, 2.0, 0.3) << swing[0].cents << " " << swing[1].cents;
    EXPECT_NEAR(swing[0].cycles, 2.7, 1);
    EXPECT_NEAR(swing[1].cycles, 2 * swing[0].cycles, 1) << swing[0].cycles << " " << swing[1].cycles;
}

// A version-2 song of sections plays their play sequences in turn: here
// the second sequence's block, of key 60, before the first sequence's
// silent block and its block of key 48.
TEST(MmdRender, SectionsPlayTheirPlaySequencesInTurn) {
    MmdInstrument wave;
    wave.data = squareWave(kWavePeriod, 16);
    wave.loopLengthWords = static_cast<int>(wave.data.size() / 2);
    MmdSpec spec = oneTrack(
        2, wave,
        {{.block = 1, .row = 0, .note = 25, .instrument = 1}, {.block = 2, .row = 0, .note = 13, .instrument = 1}});
    spec.ticksPerLine = 1;
    spec.blocks = {{.tracks = 1, .lines = 4}, {.tracks = 1, .lines = 4}, {.tracks = 1, .lines = 4}};
    spec.playSequences = {{{0, 2}, {}}, {{1}, {}}};
    spec.sections = {1, 0};
    const Rendering r = renderModule(buildMmd(spec), "sections.med", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.pcm.size(), std::size_t{12 * kBpmTickFrames});
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, 0, 8 * kBpmTickFrames), keyFrequency(60), keyFrequency(60) * 0.01);
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, 8 * kBpmTickFrames, 12 * kBpmTickFrames), keyFrequency(48),
                keyFrequency(48) * 0.01);
}

// The special tempo commands: FF1 plays the note again half-way through
// the line, FFF stops it, FFE stops the song. The sample's first 256 bytes
// are loud, its loop is quiet, so that each new start of the note shows.
TEST(MmdRender, SpecialTempoCommandsRepeatAndStopNotesAndTheSong) {
    MmdInstrument attack;
    attack.data = squareWave(kWavePeriod, 8);
    const Bytes quiet = squareWave(kWavePeriod, 16, 10);
    attack.data.insert(attack.data.end(), quiet.begin(), quiet.end());
    attack.loopStartWords = 128;
    attack.loopLengthWords = 256;
    const int line = 6 * kBpmTickFrames;
    const auto render = [&](int command, int param) {
        const Rendering r = renderModule(
            buildMmd(oneTrack(
                1, attack, {{.row = 0, .note = 13, .instrument = 1}, {.row = 4, .command = command, .param = param}})),
            "special.med", kRate);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.pcm;
    };
    const auto plain = render(0, 0);
    ASSERT_GE(plain.size(), std::size_t{6 * line});
    const int loud = peakLevel(plain, 0, kBpmTickFrames);
    EXPECT_LT(peakLevel(plain, 4 * line, 5 * line), loud / 4);

    const auto twice = render(0x0F, 0xF1);
    ASSERT_GE(twice.size(), std::size_t{6 * line});
    EXPECT_LT(peakLevel(twice, 4 * line + kBpmTickFrames, 4 * line + 3 * kBpmTickFrames), loud / 4);
    EXPECT_GT(peakLevel(twice, 4 * line + 3 * kBpmTickFrames, 5 * line), loud / 2);

    const auto stopped = render(0x0F, 0xFF);
    ASSERT_GE(stopped.size(), std::size_t{6 * line});
    EXPECT_GT(peakLevel(stopped, 3 * line, 4 * line), 50);
    EXPECT_EQ(peakLevel(stopped, 4 * line + kBpmTickFrames, 6 * line), 0);

    // The song ends after the line of FFE, not after its 16 lines.
    const auto ended = render(0x0F, 0xFE);
    EXPECT_LE(ended.size(), std::size_t{5 * line + kRate / 50});
    EXPECT_GE(ended.size(), std::size_t{5 * line});
}

// Command 2E places the track from -16 (left) through 0 (the centre) to
// 16 (right), whatever side the track starts on.
TEST(MmdRender, TrackPanPlacesTheTrack) {
    MmdInstrument wave;
    wave.data = squareWave(kWavePeriod, 16);
    wave.loopLengthWords = static_cast<int>(wave.data.size() / 2);
    struct Case {
        int param;
        double rightOverLeft, tolerance;
    };
    for (const Case& c : {Case{0xF0, 0.1, 0.1}, Case{0x00, 1.0, 0.05}, Case{0x10, 10.0, 5.0}}) {
        const Rendering r = renderModule(
            buildMmd(oneTrack(1, wave, {{.row = 0, .note = 13, .instrument = 1, .command = 0x2E, .param = c.param}})),
            "pan.med", kRate, {"--stereo"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.pcm.size(), std::size_t{kRate});
        double sum[2] = {};
        for (std::size_t i = kRate / 10; i < std::size_t{kRate}; ++i) sum[i % 2] += std::abs(r.pcm[i]);
        ASSERT_GT(sum[0], 0) << c.param;
        EXPECT_NEAR(sum[1] / sum[0], c.rightOverLeft, c.tolerance) << c.param;
    }
}

}  // namespace
}  // namespace trv::test
