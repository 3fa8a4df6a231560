#include "formats/pc/mdl_samples.h"

#include <algorithm>

#include "formats/common/bit_reader.h"

namespace trv::mdl {
namespace {

// One delta: a sign bit, then either a 1 and three bits of magnitude, or
// a 0, a run of 0 bits each worth 16 ended by a 1, and four bits added to
// 8. A set sign inverts every bit of the magnitude.
std::uint8_t readDelta(LsbBitReader& in) {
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
    // The packer loads the first four bytes as one little-endian word and
    // places each further byte above the bits still held: a plain LSB-first
    // stream.
    LsbBitReader in(packed);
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
    LsbBitReader in(packed);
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
