#include "formats/pc/it_samples.h"

#include <algorithm>
#include <vector>

#include "formats/common/bit_reader.h"

namespace trv {
namespace {

// The two sample widths differ only in these figures.
struct Width {
    int sampleBits;      // 8 or 16
    int startWidth;      // sampleBits + 1
    int changeBits;      // bits of a new width below 7
    std::uint32_t mask;  // 0xFF or 0xFFFF
    std::size_t blockSamples;
};
constexpr Width kWidth8{8, 9, 3, 0xFF, 0x8000};
constexpr Width kWidth16{16, 17, 4, 0xFFFF, 0x4000};

// A new width of n means n when below the current one, else n + 1
// (the current width never needs to be named).
int nextWidth(std::uint32_t n, int w) {
    const int v = static_cast<int>(n);
    return v < w ? v : v + 1;
}

// Decodes one block's codes into count samples at out[first..]; false when
// the stream asks for an impossible width.
bool decodeBlock(std::span<const std::uint8_t> block, const Width& f, bool it215, std::span<std::uint8_t> out,
                 std::size_t first, std::size_t count) {
    // Reads past the block's end yield zero bits, as the original block
    // buffer was zero-padded.
    LsbBitReader br(block);
    int w = f.startWidth;
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
    std::size_t produced = 0;
    while (produced < count) {
        if (w > f.startWidth) return false;
        std::uint32_t v = br.bits(w);
        if (w < 7) {
            if (v == (1u << (w - 1))) {
                w = nextWidth(br.bits(f.changeBits) + 1, w);
                continue;
            }
        } else if (w < f.startWidth) {
            const std::uint32_t border = (f.mask >> (f.startWidth - w)) - (f.sampleBits == 8 ? 4 : 8);
            const std::uint32_t span = f.sampleBits == 8 ? 8 : 16;
            if (v > border && v <= border + span) {
                w = nextWidth(v - border, w);
                continue;
            }
        } else {
            if (v & (1u << f.sampleBits)) {
                w = static_cast<int>(v & 0xFF) + 1;
                continue;
            }
        }
        if (w < f.sampleBits && (v & (1u << (w - 1)))) v |= ~0u << w;   // sign-extend
        d1 = (d1 + v) & f.mask;
        d2 = (d2 + d1) & f.mask;
        const std::uint32_t s = it215 ? d2 : d1;
        const std::size_t i = first + produced;
        if (f.sampleBits == 8) {
            out[i] = static_cast<std::uint8_t>(s);
        } else {
            out[2 * i] = static_cast<std::uint8_t>(s);
            out[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
        }
        ++produced;
    }
    return true;
}

}  // namespace

bool decompressItSample(Reader& in, std::span<std::uint8_t> out, bool sixteenBit, bool it215) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    const Width& f = sixteenBit ? kWidth16 : kWidth8;
    const std::size_t total = sixteenBit ? out.size() / 2 : out.size();
    std::vector<std::uint8_t> block;
    for (std::size_t done = 0; done < total;) {
        std::uint8_t lengthBytes[2];
        if (in.read(lengthBytes, 2) < 2) return false;
        const std::size_t length = lengthBytes[0] | (lengthBytes[1] << 8);
        block.resize(length);
        if (in.read(block.data(), length) < length) return false;
        const std::size_t count = std::min(total - done, f.blockSamples);
        if (!decodeBlock(block, f, it215, out, done, count)) return false;
        done += count;
    }
    return true;
}

}  // namespace trv
