#pragma once
// Digitrakker's bit-packed sample data: every sample value is a delta from
// the one before, coded in a few bits for small steps and more for large
// ones. An 8-bit and a 16-bit scheme exist; the 16-bit one stores each low
// byte plainly and codes only the high bytes.

#include <cstdint>
#include <span>
#include <vector>

namespace trv::mdl {

// Up to `count` bytes of 8-bit sample data from a packed bit stream.
// Decoding stops where the stream ends, so the result may be shorter.
std::vector<std::uint8_t> unpack8(std::span<const std::uint8_t> packed, std::size_t count);

// Up to `count` 16-bit values, as little-endian bytes (two per value).
std::vector<std::uint8_t> unpack16(std::span<const std::uint8_t> packed, std::size_t count);

}  // namespace trv::mdl
