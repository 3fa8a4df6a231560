// Notes that stop and levels that drop, on rendered PCM: the change fades
// the voice's own signal out within a few milliseconds and leaves nothing
// behind, so short looped notes gated on and off add no low thump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "support/pcm_probe.h"
#include "support/s3m_builder.h"
#include "support/spectrum.h"

namespace trv {
namespace {

constexpr int kRate = 44100;
constexpr int kTick = 882;   // tempo 125

// An 8-sample sine loop (2.1 kHz at C-5) struck on every row at speed 3
// and cut by SC2 on the row's third tick.
std::vector<std::uint8_t> gatedLoop() {
    test::S3mInstrument sine;
    sine.name = "sine";
    for (int i = 0; i < 8; ++i)
        sine.data.push_back(static_cast<std::uint8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / 8))));
    sine.loopStart = 0;
    sine.loopEnd = 8;
    sine.flags = 1;
    test::S3mSpec spec;
    spec.sampleFormat = 1;
    spec.masterVolume = 0x30;
    spec.speed = 3;
    spec.instruments = {sine};
    for (int row = 0; row < 64; ++row) spec.patterns[0].cells.push_back({row, 0, 0x50, 1, -1, 19, 0xC2});
    return test::buildS3m(spec);
}

TEST(ReleaseFade, AGatedShortLoopAddsNoLowFrequencies) {
    const test::Rendering r = test::renderModule(gatedLoop(), "gate.s3m", kRate, {"-t", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.pcm.size(), static_cast<std::size_t>(5 * kRate / 2));
    const std::vector<std::int16_t> second(r.pcm.begin() + kRate / 2, r.pcm.begin() + 3 * kRate / 2);
    ASSERT_GT(test::rmsLevel(second, 0, second.size()), 1000.0);
    // Gating a 2.1 kHz tone spreads it around 2.1 kHz only; 80 to 400 Hz
    // holds what the note ends leave behind. Holding each cut note's last
    // value as an offset ramped over the next tick put -17 dB there; the
    // module itself (openmpt: -49 dB) has next to nothing.
    EXPECT_LT(test::bandShareDb(second, kRate, 80, 400), -28.0);

    // Each row: two ticks of the note, the cut, 3 ms of fade, then silence
    // to the next row.
    const int row = 3 * kTick;
    const int fade = 3 * kRate / 1000;
    for (int k = 4; k < 40; ++k) {
        const std::size_t start = static_cast<std::size_t>(k * row);
        ASSERT_GT(test::peakLevel(r.pcm, start + kTick, start + 2 * kTick), 1000) << "row " << k;
        ASSERT_EQ(test::peakLevel(r.pcm, start + 2 * kTick + fade + 1, start + row), 0) << "row " << k;
    }
}

}  // namespace
}  // namespace trv
