#pragma once
// A small encoder for Impulse Tracker compressed samples, so the decoder
// can be tested on streams whose content is known exactly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace trv::test {

struct ItCodec {
    bool sixteenBit = false;
    bool it215 = false;
    int sampleBits() const { return sixteenBit ? 16 : 8; }
    int startWidth() const { return sampleBits() + 1; }
    std::size_t blockSamples() const { return sixteenBit ? 0x4000 : 0x8000; }
};

// Least-significant-bit-first bit writer.
class BitWriter {
public:
    void put(std::uint32_t value, int bits);
    std::size_t bitCount() const { return bits_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bits_ = 0;
};

// Writes the code that changes the width from `from` to `to` (to != from).
void putWidthChange(BitWriter& out, const ItCodec& codec, int from, int to);
// The narrowest width at which a delta (taken modulo 2^bits) can be coded.
int minimalWidth(const ItCodec& codec, std::uint32_t delta);

struct EncodedBlock {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> endBit;   // bit position after each sample's code
};

// Chooses the width for one sample: index in the block, the narrowest
// usable width and the current width. The result is clamped to the usable range.
using WidthChooser = std::function<int(std::size_t index, int minimal, int current)>;

// Encodes samples (each taken modulo 2^bits) as blocks without their length words.
std::vector<EncodedBlock> encodeItSample(const ItCodec& codec, const std::vector<std::uint32_t>& samples,
                                         const WidthChooser& choose);
// Prefixes each block with its 16-bit length.
std::vector<std::uint8_t> packBlocks(const std::vector<EncodedBlock>& blocks);

}  // namespace trv::test
