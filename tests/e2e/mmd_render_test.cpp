// OctaMED modules rendered by trv: each plays for the time its song scan
// estimates, in the classic tempo mode and in BPM mode, with its note at
// the pitch of its key; a synthetic instrument sounds at the level its
// volume sequence sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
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
                      MmdRenderCase{"Mmd2Classic", 2, 40, 0x00, 37, kRate * 0.66 / 40, 48},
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

}  // namespace
}  // namespace trv::test
