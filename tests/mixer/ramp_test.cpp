/*
 * Compares mix::rampToZero, which adds a fading level to a mix buffer, with a plain loop that
 * lowers the level once per frame. Both start from the same random buffer and must agree bit for
 * bit, including truncated steps and wrapped sums.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mixer/ramp.h"

namespace trv {
namespace {

// The release ramp's closed form against stepping frame by frame.
TEST(ReleaseRamp, ClosedFormMatchesSteppingEachFrame) {
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Values sit around multiples of 882 frames and at the integer limits. The picks below use
    // indices 0 to 14, so a change in the number of entries must change them too.
    const int levels[] = {0, 1, -1, 5, -5, 881, -881, 882, -882, 1763, -1764, 123456789, -123456789, INT32_MAX,
                          INT32_MIN + 1};
    for (int round = 0; round < 2000; ++round) {
        const int channels = pick(1, 2);
        const int frames = pick(0, 3) == 0 ? pick(1, 8) : pick(1, 2000);
        const int left = pick(0, 1) ? levels[pick(0, 14)] : pick(-3000000, 3000000);
        const int right = pick(0, 1) ? levels[pick(0, 14)] : pick(-3000000, 3000000);
        std::vector<std::int32_t> fast(static_cast<std::size_t>(frames * channels));
        for (auto& x : fast) x = pick(-100000, 100000);
        std::vector<std::int32_t> stepped = fast;
        mix::rampToZero(fast.data(), frames, channels, left, right);
        // A mono ramp must ignore the right level.
        int l = left, r = channels == 1 ? 0 : right;
        const int dl = l / frames, dr = r / frames;
        auto step = [](int& level, int delta, std::int32_t& value) {
            // The division truncates. Level 882 over 882 frames steps by 1 and adds 881 down to 1,
            // then nothing in the last frame. With a step of 0, level 5 ends at once, while -5 is
            // added in every frame.
            if (delta > 0 ? level > delta : level < delta) {
                level -= delta;
                // Unsigned addition wraps where a signed sum near INT32_MAX would be undefined.
                value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(level));
            } else {
                level = 0;
            }
        };
        for (int f = 0; f < frames && (l != 0 || r != 0); ++f) {
            step(l, dl, stepped[static_cast<std::size_t>(f * channels)]);
            if (channels == 2) step(r, dr, stepped[static_cast<std::size_t>(f * channels + 1)]);
        }
        ASSERT_EQ(fast, stepped) << "frames " << frames << " left " << left << " right " << right;
    }
}

}  // namespace
}  // namespace trv
