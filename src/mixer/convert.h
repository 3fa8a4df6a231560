#pragma once
// Conversion of the 32-bit mix buffer into the output format.

#include <cstdint>

namespace trv {

using Converter = void (*)(const std::int32_t* in, std::uint8_t* out, int count, int outputFormat);

// By resolution: 0 mu-law, up to 8 8-bit linear, above 16-bit little-endian.
Converter converterFor(int resolution);
inline int bytesPerSample(int resolution) { return resolution <= 8 ? 1 : 2; }

void convert16(const std::int32_t* in, std::uint8_t* out, int count, int outputFormat);
void convert8(const std::int32_t* in, std::uint8_t* out, int count, int outputFormat);
void convertMuLaw(const std::int32_t* in, std::uint8_t* out, int count, int outputFormat);
// One mu-law byte for a value of -4096..4095.
std::uint8_t muLawByte(int value);

}  // namespace trv
