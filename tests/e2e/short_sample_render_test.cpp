// A Protracker module whose one-shot sample is shorter than the waits of
// its note delays and retriggers, rendered by trv: every delayed and every
// retriggered note is heard when it is due.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/mod_fixture.h"
#include "support/pcm_probe.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kTickFrames = kRate / 50;   // tempo 125
constexpr int kSpeed = 6;
constexpr int kPeriodC3 = 214;            // about 16.6 kHz: 2 samples a frame

TEST(ShortSampleRender, DelayedAndRetriggeredNotesSound) {
    ModFixture mod;
    // 400 bytes play for 200 frames, a tick and a quarter.
    mod.sample(0, std::vector<std::uint8_t>(400, 0x40));
    mod.instruments[0].volume = 64;
    mod.set(0, 0, 0, {kPeriodC3, 1, 0xE, 0xD4});   // delay 4: tick 4
    mod.set(0, 2, 0, {kPeriodC3, 1, 0xE, 0xD2});   // delay 2: tick 2
    mod.set(0, 4, 0, {kPeriodC3, 1, 0xE, 0x93});   // retrigger at tick 3
    const Rendering r = renderModule(mod.build(), "short.mod", kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto heard = [&r](int row, int tick) {
        const std::size_t start = static_cast<std::size_t>(row * kSpeed + tick) * kTickFrames;
        return peakLevel(r.pcm, start + 20, start + 120);
    };
    // Silent while each delay runs (the sample has ended by then), heard when it ends.
    EXPECT_LT(heard(0, 3), 100);
    EXPECT_GT(heard(0, 4), 1000);
    EXPECT_LT(heard(2, 1), 100);
    EXPECT_GT(heard(2, 2), 1000);
    EXPECT_GT(heard(4, 0), 1000);
    EXPECT_LT(heard(4, 2), 100);
    EXPECT_GT(heard(4, 3), 1000);
}

}  // namespace
}  // namespace trv::test
