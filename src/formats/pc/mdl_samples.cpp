#include "formats/pc/mdl_samples.h"

#include <algorithm>

namespace trv::mdl {
namespace {

// Bits are taken least significant first from the bytes in order (the
// first four loaded as one little-endian word, each further byte placed
// above the bits still held), which is a plain LSB-first bit stream.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

    // The next n bits (n <= 8), lowest first. Past the stream's end the
    // reader is exhausted and returns 0.
    unsigned bits(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) v |= bit() << i;
        return v;
    }
    unsigned bit() {
        const std::size_t byte = position_ / 8;
        if (byte >= data_.size()) {
            exhausted_ = true;
            return 0;
        }
        const unsigned b = (data_[byte] >> (position_ % 8)) & 1u;
        ++position_;
        return b;
    }
    bool exhausted() const { return exhausted_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    bool exhausted_ = false;
};

// One delta: a sign bit, then either a 1 and three bits of magnitude, or
// a 0, a run of 0 bits each worth 16 ended by a 1, and four bits added to
// 8. A set sign inverts every bit of the magnitude.
std::uint8_t readDelta(BitReader& in) {
    const unsigned sign = in.bit();
    std::uint8_t d;
    if (in.bit() != 0) {
        d = static_cast<std::uint8_t>(in.bits(3));
    } else {
        d = 8;
        // A stream of zeros would never end the run: the reader's end does.
        while (in.bit() == 0 && !in.exhausted()) d = static_cast<std::uint8_t>(d + 16);
        d = static_cast<std::uint8_t>(d + in.bits(4));
    }
    return sign != 0 ? static_cast<std::uint8_t>(d ^ 0xFF) : d;
}

}  // namespace

std::vector<std::uint8_t> unpack8(std::span<const std::uint8_t> packed, std::size_t count) {
    std::vector<std::uint8_t> out;
    // Each value takes at least five bits: the stream bounds the output.
    out.reserve(std::min(count, packed.size() * 8 / 5 + 1));
    BitReader in(packed);
    std::uint8_t v = 0;
    while (out.size() < count) {
        const std::uint8_t d = readDelta(in);
        if (in.exhausted()) break;
        v = static_cast<std::uint8_t>(v + d);
        out.push_back(v);
    }
    return out;
}

std::vector<std::uint8_t> unpack16(std::span<const std::uint8_t> packed, std::size_t count) {
    std::vector<std::uint8_t> out;
    out.reserve(2 * std::min(count, packed.size() * 8 / 13 + 1));
    BitReader in(packed);
    std::uint8_t high = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto low = static_cast<std::uint8_t>(in.bits(8));
        const std::uint8_t d = readDelta(in);
        if (in.exhausted()) break;
        high = static_cast<std::uint8_t>(high + d);
        out.push_back(low);
        out.push_back(high);
    }
    return out;
}

}  // namespace trv::mdl
