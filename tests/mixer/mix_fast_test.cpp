/*
 * Feeds the same random mixing calls to each vector loop set the machine offers and to the plain
 * table mix::kLoops, and requires equal results. randomCall builds a self-contained call and the
 * test copies it, so each loop works on its own voice and buffer. The filter history, position and
 * fraction left in the voice have to match as well as the output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mixer/mix_fast.h"

namespace trv {
namespace {

struct LoopCall {
    Voice voice;
    std::vector<std::uint8_t> data;
    std::vector<std::int32_t> out;
    int n = 0, a = 0, b = 0, step = 0;
};

// A random call of loop `index`: any fraction, odd lengths, forward and
// backward steps from tiny to far beyond one sample per frame, levels inside
// and outside 16 bits, and data that ends right after the last sample read.
LoopCall randomCall(std::mt19937& rng, int index) {
    auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    LoopCall c;
    const bool wide = index & 2, stereo = index & 4;
    // At least a quarter of the calls have nine frames or fewer, so that runs near a vector's
    // width are tried often.
    c.n = static_cast<int>(pick(0, 3) == 0 ? pick(1, 9) : pick(1, 700));
    const std::int64_t steps[] = {pick(0, 0x4000), pick(0x8000, 0x30000), pick(0x30000, 40 * 0x10000)};
    c.step = static_cast<int>(steps[pick(0, 2)] * (pick(0, 2) == 0 ? -1 : 1));
    Voice& v = c.voice;
    // The index doubles as the voice's low flag bits, so the flags agree with the loop called:
    // index 6 is 16-bit stereo.
    v.flags = mixflag::Sampled | index;
    v.cutoff = pick(0, 1) ? 100 : 255;
    v.c0 = static_cast<int>(pick(0, 4096));
    v.c1 = static_cast<int>(pick(-2048, 2048));
    v.c2 = static_cast<int>(pick(-2048, 2048));
    v.filterY1 = static_cast<int>(pick(-30000, 30000));
    v.filterY2 = static_cast<int>(pick(-30000, 30000));
    v.fraction = static_cast<int>(pick(0, 0xFFFF));
    // Whole samples from the start to the last frame, rounded down. With fraction 0x8000, step
    // -0x10000 and 3 frames this is -98304 >> 16 = -2, so the position must be at least 2 to keep
    // the last read from going below index 0.
    const std::int64_t span = (std::int64_t{v.fraction} + std::int64_t{c.step} * (c.n - 1)) >> 16;
    const std::int64_t lowest = std::min<std::int64_t>(0, span);
    v.position = static_cast<int>(-lowest + pick(0, 3));
    // Room for the highest index and its right neighbour, which interpolation reads: position 3
    // with span 0 gives 5 samples, the last two being 3 and 4.
    const std::int64_t samples = v.position + std::max<std::int64_t>(0, span) + 2;
    const int width = wide ? 2 : 1;
    c.data.resize(static_cast<std::size_t>(samples * width));
    for (auto& byte : c.data) byte = static_cast<std::uint8_t>(pick(0, 255));
    // Real voices have levels up to 1020; the rare large ones take the
    // plain path inside the vector loops.
    c.a = static_cast<int>(pick(0, 9) == 0 ? pick(-70000, 70000) : pick(0, 1020));
    c.b = static_cast<int>(pick(0, 9) == 0 ? pick(-70000, 70000) : pick(0, 1020));
    c.out.resize(static_cast<std::size_t>(c.n * (stereo ? 2 : 1)));
    for (auto& x : c.out) x = static_cast<std::int32_t>(pick(INT32_MIN, INT32_MAX));
    return c;
}

TEST(VectorLoops, EveryLoopGivesThePlainLoopsValues) {
    for (const mix::LoopSet set : {mix::LoopSet::Sse2, mix::LoopSet::Avx2}) {
        if (!mix::loopSetAvailable(set)) continue;
        SCOPED_TRACE(set == mix::LoopSet::Sse2 ? "SSE2" : "AVX2");
        const auto& loops = mix::loopsOf(set);
        // Seeding here restarts the sequence, so both sets face the same calls.
        std::mt19937 rng(77);
        for (int index = 0; index < 16; ++index) {
            for (int round = 0; round < 300; ++round) {
                SCOPED_TRACE(testing::Message() << "loop " << index << " round " << round);
                LoopCall fast = randomCall(rng, index);
                // Copied before either loop runs, because a loop adds into its buffer and may
                // change the filter history.
                LoopCall plain = fast;
                loops[static_cast<std::size_t>(index)](fast.voice, fast.data.data(), fast.out.data(), fast.n, fast.a,
                                                       fast.b, fast.step);
                mix::kLoops[static_cast<std::size_t>(index)](plain.voice, plain.data.data(), plain.out.data(), plain.n,
                                                             plain.a, plain.b, plain.step);
                ASSERT_EQ(fast.out, plain.out) << "n " << fast.n << " step " << fast.step;
                EXPECT_EQ(fast.voice.filterY1, plain.voice.filterY1);
                EXPECT_EQ(fast.voice.filterY2, plain.voice.filterY2);
                EXPECT_EQ(fast.voice.position, plain.voice.position);
                EXPECT_EQ(fast.voice.fraction, plain.voice.fraction);
            }
        }
    }
}

TEST(VectorLoops, TheMixerUsesAVectorSetWhereThereIsOne) {
    if (mix::loopSetAvailable(mix::LoopSet::Sse2)) {
        EXPECT_NE(&mix::fastLoops(), &mix::kLoops);
    }
}

}  // namespace
}  // namespace trv
