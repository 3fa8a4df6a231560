#pragma once
// Deterministic test data shaped like module sample data.

#include <cmath>
#include <cstdint>
#include <vector>

namespace trv::test {

// A repeating waveform with some noise, so that matches of many lengths
// and distances appear between literals of small and large deltas.
inline std::vector<std::uint8_t> waveform(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const double s = std::sin(static_cast<double>(i % 97) * 0.2) * 60.0;
        out[i] = static_cast<std::uint8_t>(static_cast<int>(s) + ((x >> 16) % 5 == 0 ? (x >> 20) % 7 : 0));
    }
    return out;
}

// Bytes with no structure at all.
inline std::vector<std::uint8_t> noise(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

}  // namespace trv::test
