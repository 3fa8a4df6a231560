/*
 * Compresses samples block by block into a stream of variable-width deltas. For each sample
 * encodeItSample works out the delta, asks minimalWidth for the narrowest usable width, emits a
 * width change if needed and then the value, all through BitWriter. At each width some codes are
 * reserved for width changes, so fits and putWidthChange must agree on which ones. packBlocks then
 * joins the blocks with their lengths.
 */
#include "support/it_sample_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace trv::test {

// Only the low `bits` bits count, and a byte is started when its first bit arrives. put(5, 3)
// followed by put(1, 1) gives 0x0D.
void BitWriter::put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++bits_) {
        if ((bits_ & 7) == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1u << (bits_ & 7));
    }
}

namespace {

std::uint32_t mask(const ItCodec& c) { return c.sixteenBit ? 0xFFFF : 0xFF; }
std::uint32_t windowSpan(const ItCodec& c) { return c.sixteenBit ? 16 : 8; }
// The last code below the reserved window. For 8-bit samples at width 7 it is (0xFF >> 2) - 4 =
// 59, so 60..67 are width changes.
std::uint32_t border(const ItCodec& c, int w) { return (mask(c) >> (c.startWidth() - w)) - windowSpan(c) / 2; }

bool fits(const ItCodec& c, std::uint32_t delta, int w) {
    const int bits = c.sampleBits();
    const std::int64_t x = (delta & (1u << (bits - 1))) ? static_cast<std::int64_t>(delta) - (std::int64_t{1} << bits)
                                                         : static_cast<std::int64_t>(delta);
    // The one reserved code is the most negative value, so width 3 holds -3..3 and width 1 only 0.
    if (w < 7) return x > -(std::int64_t{1} << (w - 1)) && x < (std::int64_t{1} << (w - 1));
    if (w < bits) {
        const std::int64_t half = std::int64_t{1} << (w - 1);
        // The window straddles the sign change, which costs half of it at each end: 8-bit width 7
        // holds -60..59.
        const std::int64_t gap = windowSpan(c) / 2;
        return x >= -half + gap && x <= half - 1 - gap;
    }
    // Here the code is the whole delta, so it is compared unsigned: 8-bit width 8 cannot hold
    // 124..131.
    if (w == bits) return !(delta > border(c, w) && delta <= border(c, w) + windowSpan(c));
    return true;
}

}  // namespace

int minimalWidth(const ItCodec& codec, std::uint32_t delta) {
    for (int w = 1; w < codec.startWidth(); ++w)
        if (fits(codec, delta, w)) return w;
    return codec.startWidth();
}

void putWidthChange(BitWriter& out, const ItCodec& c, int from, int to) {
    // Widths above the current one move down by one, as a change to the same width is never coded.
    // That leaves 8 targets for 8-bit samples and 16 for 16-bit, which just fit 3 or 4 bits.
    const std::uint32_t n = static_cast<std::uint32_t>(to < from ? to : to - 1);
    if (from < 7) {
        out.put(1u << (from - 1), from);
        out.put(n - 1, c.sixteenBit ? 4 : 3);
    } else if (from < c.startWidth()) {
        // Going from 7 to 5 with 8-bit samples writes 59 + 5 = 64.
        out.put(border(c, from) + n, from);
    } else {
        // The top bit marks a change and the rest is the width less one: 9 to 6 writes 0x105.
        out.put((1u << c.sampleBits()) | static_cast<std::uint32_t>(to - 1), from);
    }
}

std::vector<EncodedBlock> encodeItSample(const ItCodec& c, const std::vector<std::uint32_t>& samples,
                                         const WidthChooser& choose) {
    std::vector<EncodedBlock> blocks;
    const std::uint32_t m = mask(c);
    for (std::size_t first = 0; first < samples.size(); first += c.blockSamples()) {
        const std::size_t count = std::min(c.blockSamples(), samples.size() - first);
        BitWriter bw;
        EncodedBlock block;
        // Width and both predictors restart with the block, so each block decodes on its own.
        int w = c.startWidth();
        std::uint32_t prev = 0;
        std::uint32_t prevDelta = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t y = samples[first + i] & m;
            const std::uint32_t d1 = (y - prev) & m;
            // With it215 the delta itself is differenced: samples 10, 20, 30 are coded as 10, 0,
            // 0.
            const std::uint32_t v = c.it215 ? (d1 - prevDelta) & m : d1;
            prev = y;
            prevDelta = d1;
            const int minimal = minimalWidth(c, v);
            // A width that fits is followed by wider ones that also fit, so anything from minimal
            // to the start width can be chosen.
            const int want = std::clamp(choose ? choose(i, minimal, w) : minimal, minimal, c.startWidth());
            if (want != w) {
                putWidthChange(bw, c, w, want);
                w = want;
            }
            bw.put(v, w);
            block.endBit.push_back(bw.bitCount());
        }
        block.bytes = bw.bytes();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<std::uint8_t> packBlocks(const std::vector<EncodedBlock>& blocks) {
    std::vector<std::uint8_t> out;
    for (const auto& b : blocks) {
        // The length word has 16 bits, low byte first; a longer block would otherwise be stored
        // with a wrapped length.
        if (b.bytes.size() > 0xFFFF) throw std::length_error("block too long for its length word");
        out.push_back(static_cast<std::uint8_t>(b.bytes.size()));
        out.push_back(static_cast<std::uint8_t>(b.bytes.size() >> 8));
        out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    }
    return out;
}

}  // namespace trv::test
