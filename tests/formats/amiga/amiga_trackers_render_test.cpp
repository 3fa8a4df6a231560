// Oktalyzer, DIGI Booster, Quadra Composer and SoundFX modules rendered by
// trv: each plays for the time its song scan estimates, at the tempo its
// format sets (SoundFX's from its timer delay), and a held note sounds at
// the pitch of its key (for Oktalyzer on the last channel of a pair).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/digi_writer.h"
#include "support/emod_writer.h"
#include "support/okt_writer.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/sfx_writer.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave
constexpr int kC4Rate = 8287;     // what these formats play key 48 at

// A key's frequency (key 48 plays the sample at the C-4 rate, seen through
// the mixer's 6864 / 6847 step).
double keyFrequency(int key) { return kC4Rate * 6864.0 / 6847.0 * std::pow(2.0, (key - 48) / 12.0) / kWavePeriod; }

struct RenderCase {
    std::string name;
    std::string file;
    std::function<Bytes()> build;
    std::string type;            // the loader that must take it, by its module type
    int ticks = 0;               // ticks the song lasts
    int tempo = 0;
    double frequency = 0;        // of the held note
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class AmigaTrackerRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(AmigaTrackerRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) {
    const RenderCase& c = GetParam();
    const Rendering r = renderModule(c.build(), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : " + c.type + "\n"), std::string::npos) << r.err;
    const int frames = static_cast<int>(c.ticks * 0.01 * 250 * kRate / c.tempo);
    // The song's ticks, then the one short buffer the end-of-song drain writes.
    EXPECT_GE(static_cast<int>(r.pcm.size()), frames);
    EXPECT_LE(static_cast<int>(r.pcm.size()), frames + kRate / 50);
    const int ms = static_cast<int>(1000.0 * frames / kRate);
    char estimate[64];
    std::snprintf(estimate, sizeof estimate, "Estimated time : %dmin%02ds\n", (ms + 500) / 60000, ((ms + 500) / 1000) % 60);
    EXPECT_NE(r.err.find(estimate), std::string::npos) << r.err;
    const std::size_t quarter = r.pcm.size() / 4;
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, quarter, 3 * quarter), c.frequency, c.frequency * 0.01);
    EXPECT_GT(peakLevel(r.pcm, quarter, 3 * quarter), 1000);
}

Bytes oktSong() {
    OktSpec spec;
    spec.channelLayout = {1, 0, 0, 1};   // the first and last positions play pairs: channels 0, 1 and 4, 5
    spec.speed = 3;
    spec.patternRows = {32};
    // 7-bit data: the loader doubles it.
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16, 60), .loopStart = 0, .loopLength = 512, .mode = 0}};
    spec.cells = {{.row = 0, .channel = 5, .note = 13, .sample = 0}};
    return buildOkt(spec);
}

Bytes digiSong() {
    DigiSpec spec;
    spec.packed = true;
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .loopLength = 512}};
    // C-4 with F02: speed 2.
    spec.cells = {{.row = 0, .channel = 2, .period = 428, .instrument = 1, .effect = 0xF, .param = 2}};
    return buildDigi(spec);
}

Bytes emodSong() {
    EmodSpec spec;
    spec.tempo = 150;
    spec.directory = {{0, 32}};
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .looped = true, .loopStartWords = 0, .loopLengthWords = 256}};
    // Note index 12 (C-4) with F03: speed 3.
    spec.cells = {{.row = 0, .channel = 1, .instrument = 1, .note = 12, .effect = 0xF, .param = 3}};
    return buildEmod(spec);
}

Bytes sfxSong() {
    SfxSpec spec;
    spec.timerDelay = 20000;   // tempo 88
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .loopLengthWords = 256}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1}};
    return buildSfx(spec);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AmigaTrackerRender,
    ::testing::Values(RenderCase{"Okt", "song.okt", oktSong, "Oktalyzer", 32 * 3, 125, keyFrequency(48)},
                      RenderCase{"Digi", "song.digi", digiSong, "DIGI Booster V1.6", 64 * 2, 125, keyFrequency(48)},
                      RenderCase{"Emod", "song.emod", emodSong, "EMOD v1 (Quadra Composer)", 32 * 3, 150, keyFrequency(48)},
                      RenderCase{"Sfx", "song.sfx", sfxSong, "SoundFX 1.3", 64 * 6, 88, keyFrequency(48)}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
