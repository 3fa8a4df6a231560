// Startrekker, Funktracker and Slamtilt modules rendered by trv: each plays
// for the time its song scan estimates, at its format's tempo, with its
// held note at the pitch of its key; and an eight-channel Startrekker song
// sounds each channel from the half of the pattern that stores it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fnk_fixture.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/startrekker_fixture.h"
#include "support/stim_fixture.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixtures' square wave
constexpr int kC4Rate = 8287;

// A key's frequency (key 48 plays the sample at the C-4 rate, seen through
// the mixer's 6864 / 6847 step).
double keyFrequency(int key) { return kC4Rate * 6864.0 / 6847.0 * std::pow(2.0, (key - 48) / 12.0) / kWavePeriod; }

// Frames of `ticks` ticks at `tempo`; the mixer carries the fraction of a
// frame from tick to tick.
int framesOf(int ticks, int tempo) { return static_cast<int>(ticks * 0.01 * 250 * kRate / tempo); }

struct RenderCase {
    std::string name;
    std::string file;
    std::function<Bytes()> build;
    std::string type;            // the loader that must take it, by its module type
    int ticks = 0;               // ticks the song lasts
    int tempo = 0;
    int key = 0;                 // of the held note
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class FltFnkStimRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(FltFnkStimRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) {
    const RenderCase& c = GetParam();
    const Rendering r = renderModule(c.build(), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : " + c.type + "\n"), std::string::npos) << r.err;
    const int frames = framesOf(c.ticks, c.tempo);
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

void addLoopedWave(ModFixture& f) {
    f.sample(0, squareWave(kWavePeriod, 16));
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
}

Bytes fourChannelStartrekker() {
    StartrekkerFixture f;
    f.mark = "FLT4";
    addLoopedWave(f.base);
    f.set(0, 0, 2, ModCell{428, 1, 0xF, 0x02});   // key 48, speed 2
    return f.build();
}

Bytes funktrackerSong() {
    FnkSpec spec;
    spec.channelDigits = "04";
    spec.tempoByte = 0x10;          // tempo 133
    spec.breakRows[0] = 15;
    spec.instruments = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .volume = 255}};
    spec.cells = {{.row = 0, .channel = 3, .note = 24, .instrument = 0}};   // key 48
    return buildFnk(spec);
}

Bytes slamtiltSong() {
    StimSpec spec;
    spec.samples = {{.data = squareWave(kWavePeriod, 16), .loopStartWords = 0, .loopLengthWords = 16 * kWavePeriod / 2}};
    spec.cells = {{.row = 0, .channel = 1, .note = 14, .instrument = 1, .command = 0xF, .param = 2}};   // key 48, speed 2
    return buildStim(spec);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FltFnkStimRender,
    ::testing::Values(RenderCase{"Startrekker", "song.mod", fourChannelStartrekker, "FLT4 (4 channel MOD)", 64 * 2, 125, 48},
                      // The break row ends the pattern after row 15.
                      RenderCase{"Funktracker", "song.fnk", funktrackerSong, "Funktracker", 16 * 6, 133, 48},
                      RenderCase{"Slamtilt", "song.stim", slamtiltSong, "Slamtilt", 64 * 2, 125, 48}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

// Channel k sounds alone through rows 8k .. 8k + 7, each at a key of its
// own: the first four from the first half of the stored pattern, the last
// four from the second. The order list stores the pattern as 2; a pattern 0
// of wrong notes stands before it.
TEST(StartrekkerRender, EightChannelsPlayFromTheirPatternHalves) {
    static const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    static const int keys[] = {48, 50, 52, 53, 55, 57, 59, 60};
    StartrekkerFixture f;
    f.mark = "FLT8";
    f.orders = {1};
    addLoopedWave(f.base);
    for (int k = 0; k < 8; ++k) {
        f.set(0, 0, k, ModCell{113, 1, 0, 0});
        f.set(1, 8 * k, k, ModCell{periods[k], 1, 0, 0});
        if (k < 7) f.set(1, 8 * k + 8, k, ModCell{0, 0, 0xC, 0});   // silent when the next channel starts
    }
    const Rendering r = renderModule(f.build(), "song.mod", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : FLT8 (8 channel MOD)\n"), std::string::npos) << r.err;
    const int rowFrames = framesOf(6, 125);
    EXPECT_GE(static_cast<int>(r.pcm.size()), 64 * rowFrames);
    EXPECT_LE(static_cast<int>(r.pcm.size()), 64 * rowFrames + kRate / 50);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // Leave out each window's first row, where the previous channel fades.
        const auto from = static_cast<std::size_t>((8 * k + 1) * rowFrames);
        const auto to = static_cast<std::size_t>((8 * k + 8) * rowFrames);
        const double expected = keyFrequency(keys[k]);
        EXPECT_NEAR(crossingFrequency(r.pcm, kRate, from, to), expected, expected * 0.01);
        EXPECT_GT(peakLevel(r.pcm, from, to), 1000);
    }
}

}  // namespace
}  // namespace trv::test
