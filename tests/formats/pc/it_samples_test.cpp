#include "formats/pc/it_samples.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/it_sample_encoder.h"

namespace trv {
namespace {

using test::BitWriter;
using test::ItCodec;

struct Decoded {
    bool ok = false;
    std::vector<std::uint32_t> samples;
};

Decoded decode(const ItCodec& c, const std::vector<std::uint8_t>& stream, std::size_t count) {
    std::vector<std::uint8_t> out(count * (c.sixteenBit ? 2 : 1), 0xAA);
    Reader in(stream);
    Decoded d;
    d.ok = decompressItSample(in, out, c.sixteenBit, c.it215);
    for (std::size_t i = 0; i < count; ++i)
        d.samples.push_back(c.sixteenBit ? (out[2 * i] | (out[2 * i + 1] << 8)) : out[i]);
    return d;
}

std::vector<std::uint32_t> randomWave(std::size_t n, unsigned seed, std::uint32_t mask) {
    // A mix of smooth stretches (small deltas) and jumps, so every width is used.
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> v(n);
    std::uint32_t y = 0;
    for (auto& s : v) {
        const unsigned kind = rng() % 16;
        if (kind == 0) y = rng();
        else if (kind < 4) y += rng() % 64 - 32;
        else y += rng() % 4 - 2;
        s = y & mask;
    }
    return v;
}

std::string name(const ItCodec& c) {
    return std::string(c.sixteenBit ? "16-bit" : "8-bit") + (c.it215 ? " IT2.15" : " IT2.14");
}

const ItCodec kCodecs[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST(ItSampleDecompression, RandomDataRoundTripsOverSeveralBlocks) {
    for (const auto& c : kCodecs) {
        SCOPED_TRACE(name(c));
        const std::uint32_t mask = c.sixteenBit ? 0xFFFF : 0xFF;
        const std::size_t n = c.blockSamples() * 2 + 123;
        const auto wave = randomWave(n, 7, mask);
        std::mt19937 rng(11);
        // Widen now and then beyond what is needed, so changes go both ways.
        const auto chooser = [&rng, &c](std::size_t, int minimal, int current) {
            if (rng() % 8 == 0) return minimal + static_cast<int>(rng() % (c.startWidth() - minimal + 1));
            return current >= minimal && current <= minimal + 2 ? current : minimal;
        };
        const auto stream = test::packBlocks(test::encodeItSample(c, wave, chooser));
        const auto d = decode(c, stream, n);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.samples, wave);
    }
}

TEST(ItSampleDecompression, EveryWidthChangeDecodes) {
    // From the start width, move to width a, code a value there, move to
    // width b, code a value there: for every ordered pair a != b.
    for (const auto& c : kCodecs) {
        SCOPED_TRACE(name(c));
        const int top = c.startWidth();
        for (int a = 1; a <= top; ++a) {
            for (int b = 1; b <= top; ++b) {
                if (a == b) continue;
                SCOPED_TRACE(std::to_string(a) + " -> " + std::to_string(b));
                BitWriter bw;
                if (a != top) test::putWidthChange(bw, c, top, a);
                bw.put(0, a);                      // delta 0 fits at every width
                test::putWidthChange(bw, c, a, b);
                const std::uint32_t delta = b == 1 ? 0 : 1;
                bw.put(delta, b);
                test::EncodedBlock block{bw.bytes(), {}};
                const auto d = decode(c, test::packBlocks({block}), 2);
                ASSERT_TRUE(d.ok);
                // IT 2.14 output is the running sum of deltas; 2.15 sums twice.
                EXPECT_EQ(d.samples, (std::vector<std::uint32_t>{0, delta}));
            }
        }
    }
}

TEST(ItSampleDecompression, WidthChangeBeforeFirstSampleProducesNothing) {
    // 8-bit: 9-bit code 0x100 | (w - 1) with w = 9 keeps width 9 and
    // produces no sample; the following code 5 is the first sample.
    BitWriter bw;
    bw.put(0x108, 9);
    bw.put(5, 9);
    const auto d = decode({false, false}, test::packBlocks({{bw.bytes(), {}}}), 1);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.samples, std::vector<std::uint32_t>{5});
}

TEST(ItSampleDecompression, HandWrittenWidthCodes) {
    // 8-bit, IT 2.14. 9-bit 0x106: width 7. At width 7 the window is 60..67
    // and 63 names width 4. At width 4 the code 8 escapes, and three bits
    // of 7 name 8, which is not below 4, so width 9.
    BitWriter bw;
    bw.put(0x106, 9);
    bw.put(0x7F, 7);   // -1
    bw.put(63, 7);
    bw.put(1, 4);      // +1
    bw.put(8, 4);
    bw.put(7, 3);
    bw.put(3, 9);      // +3
    const auto d = decode({false, false}, test::packBlocks({{bw.bytes(), {}}}), 3);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.samples, (std::vector<std::uint32_t>{0xFF, 0x00, 0x03}));
}

TEST(ItSampleDecompression, HandWritten16BitWidthCodes) {
    // 16-bit. 17-bit 0x1000F: width 16. At width 16 the window is
    // 0x7FF8..0x8007 and 0x7FFA names width 3. At width 3 the code 4 escapes
    // and four bits of 15 name 16, which is not below 3, so width 17.
    // At 7 the window is 0x38..0x47: 0x3E names 7, not below 7, so width 8.
    // At 8 it is 0x78..0x87: 0x7F names 8, so width 9.
    BitWriter bw;
    bw.put(0x1000F, 17);
    bw.put(0xFFFF, 16);   // -1
    bw.put(0x7FFA, 16);
    bw.put(2, 3);         // +2
    bw.put(4, 3);
    bw.put(15, 4);
    bw.put(0x10006, 17);  // width 7
    bw.put(0x3E, 7);
    bw.put(0xFE, 8);      // -2
    bw.put(0x7F, 8);
    bw.put(0x1FF, 9);     // -1
    for (const bool it215 : {false, true}) {
        SCOPED_TRACE(it215 ? "IT2.15" : "IT2.14");
        const auto d = decode({true, it215}, test::packBlocks({{bw.bytes(), {}}}), 4);
        EXPECT_TRUE(d.ok);
        // Deltas -1, +2, -2, -1: first sums 0xFFFF, 1, 0xFFFF, 0xFFFE; second sums of those.
        const std::vector<std::uint32_t> once{0xFFFF, 0x0001, 0xFFFF, 0xFFFE};
        const std::vector<std::uint32_t> twice{0xFFFF, 0x0000, 0xFFFF, 0xFFFD};
        EXPECT_EQ(d.samples, it215 ? twice : once);
    }
}

TEST(ItSampleDecompression, EveryBlockStartsAfresh) {
    // Block 1 leaves width 2 and non-zero sums behind; block 2 starts at the
    // start width with both sums cleared, so its first code of 5 gives 5.
    for (const auto& c : kCodecs) {
        SCOPED_TRACE(name(c));
        BitWriter first;
        first.put((1u << c.sampleBits()) | 1, c.startWidth());   // width 2
        first.put(1, 2);                                           // +1
        for (std::size_t i = 1; i < c.blockSamples(); ++i) first.put(0, 2);
        BitWriter second;
        second.put(5, c.startWidth());
        const auto d = decode(c, test::packBlocks({{first.bytes(), {}}, {second.bytes(), {}}}), c.blockSamples() + 1);
        ASSERT_TRUE(d.ok);
        const std::uint32_t mask = c.sixteenBit ? 0xFFFF : 0xFF;
        EXPECT_EQ(d.samples[0], 1u);
        // IT 2.14 holds 1; IT 2.15 sums the held 1 once more every sample.
        EXPECT_EQ(d.samples[c.blockSamples() - 1], c.it215 ? c.blockSamples() & mask : 1u);
        EXPECT_EQ(d.samples[c.blockSamples()], 5u);
    }
}

TEST(ItSampleDecompression, SignExtensionAndWrapping) {
    struct Case {
        ItCodec codec;
        int width;
        std::vector<std::uint32_t> codes;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        // 3-bit codes 7 (= -1) twice from 0: 0xFF, 0xFE; 8-bit accumulators wrap.
        {{false, false}, 3, {7, 7}, {0xFF, 0xFE}},
        // IT 2.15 integrates twice: deltas 1, 1, 1 give 1, 3, 6.
        {{false, true}, 3, {1, 1, 1}, {1, 3, 6}},
        // 8-bit at width 8: no sign extension needed, 0xF0 + 0x20 wraps to 0x10.
        {{false, false}, 8, {0xF0, 0x20}, {0xF0, 0x10}},
        // 16-bit at width 12: 0xFFF is -1.
        {{true, false}, 12, {0xFFF, 2}, {0xFFFF, 1}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(name(t.codec) + " width " + std::to_string(t.width));
        BitWriter bw;
        test::putWidthChange(bw, t.codec, t.codec.startWidth(), t.width);
        for (auto code : t.codes) bw.put(code, t.width);
        const auto d = decode(t.codec, test::packBlocks({{bw.bytes(), {}}}), t.expected.size());
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.samples, t.expected);
    }
}

// A two-block stream of a smooth wave, for the damage cases below.
struct TwoBlocks {
    ItCodec codec;
    std::vector<std::uint32_t> wave;
    std::vector<test::EncodedBlock> blocks;
};

TwoBlocks twoBlocks(const ItCodec& c) {
    TwoBlocks t{c, {}, {}};
    const std::uint32_t mask = c.sixteenBit ? 0xFFFF : 0xFF;
    t.wave = randomWave(c.blockSamples() + 500, 3, mask);
    t.blocks = test::encodeItSample(c, t.wave, nullptr);
    return t;
}

TEST(ItSampleDecompression, BlockEndingEarlyReadsZeroBitsAndTheNextBlockStillDecodes) {
    for (const auto& c : kCodecs) {
        SCOPED_TRACE(name(c));
        auto t = twoBlocks(c);
        // Cut the first block right after the code of sample 99.
        auto& first = t.blocks[0];
        const std::size_t keepBytes = (first.endBit[99] + 7) / 8;
        first.bytes.resize(keepBytes);
        const auto d = decode(c, test::packBlocks(t.blocks), t.wave.size());
        EXPECT_TRUE(d.ok);
        for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(d.samples[i], t.wave[i]) << i;
        for (std::size_t i = c.blockSamples(); i < t.wave.size(); ++i) ASSERT_EQ(d.samples[i], t.wave[i]) << i;
    }
}

TEST(ItSampleDecompression, DamagedStreamsFailAndLeaveTheRestZero) {
    for (const auto& c : kCodecs) {
        SCOPED_TRACE(name(c));
        const auto t = twoBlocks(c);
        const auto good = test::packBlocks(t.blocks);
        const std::size_t secondAt = 2 + t.blocks[0].bytes.size();
        struct Damage {
            const char* what;
            std::vector<std::uint8_t> stream;
        };
        std::vector<Damage> damages;
        {
            auto s = good;   // second block claims more bytes than the file holds
            s[secondAt] = 0xFF;
            s[secondAt + 1] = 0xFF;
            damages.push_back({"length beyond the end", s});
        }
        damages.push_back({"file ends inside the second length word", {good.begin(), good.begin() + secondAt + 1}});
        damages.push_back({"file ends before the second block", {good.begin(), good.begin() + secondAt}});
        {
            // Second block opens with a width code asking for a width above the start width.
            BitWriter bw;
            bw.put((1u << c.sampleBits()) | 0xFF, c.startWidth());
            auto s = std::vector<std::uint8_t>(good.begin(), good.begin() + secondAt);
            const auto bad = test::packBlocks({{bw.bytes(), {}}});
            s.insert(s.end(), bad.begin(), bad.end());
            damages.push_back({"impossible width", s});
        }
        for (const auto& dmg : damages) {
            SCOPED_TRACE(dmg.what);
            const auto d = decode(c, dmg.stream, t.wave.size());
            EXPECT_FALSE(d.ok);
            for (std::size_t i = 0; i < c.blockSamples(); ++i) ASSERT_EQ(d.samples[i], t.wave[i]) << i;
            for (std::size_t i = c.blockSamples(); i < t.wave.size(); ++i) ASSERT_EQ(d.samples[i], 0u) << i;
        }
    }
}

TEST(ItSampleDecompression, EmptyInputAndEmptyOutput) {
    std::vector<std::uint8_t> none;
    std::vector<std::uint8_t> out(16, 0x55);
    Reader empty(none);
    EXPECT_FALSE(decompressItSample(empty, out, false, false));
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0));
    Reader again(none);
    EXPECT_TRUE(decompressItSample(again, std::span<std::uint8_t>{}, true, true));
}

}  // namespace
}  // namespace trv
