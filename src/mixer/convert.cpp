/*
 * Turns 32-bit mix values into output bytes: each converter shifts a value down to its own range,
 * clamps it and encodes it. converterFor picks the function once by resolution, and the caller
 * then runs it over whole buffers. The converters keep no state, so a buffer may be split at any
 * value.
 */
#include "mixer/convert.h"

#include <algorithm>
#include <bit>

#include "model/options.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trv {

// Full scale in the mix is 2^27: shifted by 12 that gives 32768, which clamps to 32767. Flipping
// the top bit moves signed to unsigned, so -32768 becomes 0 and 0 becomes 0x8000.
void convert16(const std::int32_t* in, std::uint8_t* out, int count, int outputFormat) {
    const int flip = (outputFormat & outfmt::Unsigned) ? 0x8000 : 0;
    int i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // Eight values at a time: the saturating pack is exactly the clamp
        // to 16 bits, and the machine's byte order is the output's.
        const __m128i flipAll = _mm_set1_epi16(static_cast<short>(flip));
        for (; i + 8 <= count; i += 8) {
            const __m128i low = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), 12);
            const __m128i high = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)), 12);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_xor_si128(_mm_packs_epi32(low, high), flipAll));
        }
    }
#endif
    // Finishes the last values, fewer than eight after the vector loop, or the whole buffer
    // without SSE2. Writing byte by byte keeps the output little-endian on any machine.
    for (; i < count; ++i) {
        const int v = std::clamp(in[i] >> 12, -32768, 32767) ^ flip;
        out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
}

void convert8(const std::int32_t* in, std::uint8_t* out, int count, int outputFormat) {
    // -128 is left out so that signed and unsigned output stay symmetric.
    const int flip = (outputFormat & outfmt::Unsigned) ? 0x80 : 0;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((std::clamp(in[i] >> 20, -127, 127) & 0xFF) ^ flip);
}

// Finds the first segment whose limit lies above the magnitude, then counts down from 15 inside
// it, since mu-law stores its bits inverted. For 100 the segment is 96..223: (100 - 96) >> 3 is 0,
// giving 0xD0 + 15 = 0xDF. -100 clears the top bit and gives 0x5F; 0 gives 0xFF.
std::uint8_t muLawByte(int value) {
    struct Segment {
        int below;
        int base;
        int shift;
        int nibble;
    };
    static constexpr Segment kSegments[] = {
        {32, 0, 1, 0xF0},      {96, 32, 2, 0xE0},     {224, 96, 3, 0xD0},   {480, 224, 4, 0xC0},
        {992, 480, 5, 0xB0},   {2016, 992, 6, 0xA0},  {4064, 2016, 7, 0x90}, {8160, 4064, 8, 0x80},
    };
    const int m = value < 0 ? -value : value;
    int byte = 0x80;
    for (const Segment& s : kSegments) {
        if (m < s.below) {
            byte = s.nibble + (15 - ((m - s.base) >> s.shift));
            break;
        }
    }
    if (value < 0) byte &= 0x7F;
    return static_cast<std::uint8_t>(byte);
}

void convertMuLaw(const std::int32_t* in, std::uint8_t* out, int count, int) {
    for (int i = 0; i < count; ++i) out[i] = muLawByte(std::clamp(in[i] >> 16, -4096, 4095));
}

Converter converterFor(int resolution) {
    // Zero has to be tested first, because it would also pass the 8-bit test below.
    if (resolution == 0) return convertMuLaw;
    if (resolution <= 8) return convert8;
    return convert16;
}

}  // namespace trv
