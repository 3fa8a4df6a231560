// An eight-channel Startrekker song rendered by trv: each channel sounds
// from the half of the stored pattern that holds it.
#include <gtest/gtest.h>

#include <string>

#include "support/held_note_render.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/startrekker_fixture.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave

double keyFrequency(int key) { return test::keyFrequency(8287, key, kWavePeriod); }

// Frames of `ticks` ticks at `tempo`, each tick truncated to whole frames.
int framesOf(int ticks, int tempo) { return ticks * (250 * kRate / (100 * tempo)); }

void addLoopedWave(ModFixture& f) {
    f.sample(0, squareWave(kWavePeriod, 16));
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
}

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
