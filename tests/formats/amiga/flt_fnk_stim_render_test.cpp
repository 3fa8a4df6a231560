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
#include "support/held_note_render.h"
#include "support/pcm_probe.h"
#include "support/startrekker_fixture.h"
#include "support/stim_fixture.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixtures' square wave
constexpr int kC4Rate = 8287;

// A key's frequency at the C-4 rate these formats play key 48 at.
double keyFrequency(int key) { return test::keyFrequency(kC4Rate, key, kWavePeriod); }

// Frames of `ticks` ticks at `tempo`, each tick truncated to whole frames.
int framesOf(int ticks, int tempo) { return ticks * (250 * kRate / (100 * tempo)); }

using RenderCase = HeldNoteSong;

class FltFnkStimRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(FltFnkStimRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) { expectPlaysItsTicksAtItsPitch(GetParam(), kRate); }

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
    ::testing::Values(RenderCase{"Startrekker", "song.mod", fourChannelStartrekker, "FLT4 (4 channel MOD)", 64 * 2, 125, keyFrequency(48)},
                      // The break row ends the pattern after row 15.
                      RenderCase{"Funktracker", "song.fnk", funktrackerSong, "Funktracker", 16 * 6, 133, keyFrequency(48)},
                      RenderCase{"Slamtilt", "song.stim", slamtiltSong, "Slamtilt", 64 * 2, 125, keyFrequency(48)}),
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
