#pragma once
// Builds Oktalyzer module files from a compact description: the channel
// layout, speed, order list, sample table, pattern bodies with a sparse
// set of cells, and the sample bodies, each chunk written as the format
// stores it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct OktSample {
    std::string name;
    Bytes data{};                 // stored bytes (7-bit or 8-bit as the mode says)
    int loopStart = 0;            // in 16-bit words
    int loopLength = 0;           // in words; 1 or 0: no loop
    int volume = 64;
    int mode = 1;                 // 0 and 2: 7-bit data; 1: 8-bit
    std::optional<std::uint32_t> length{};   // stored length; default: the data's
};

struct OktCell {
    int pattern = 0, row = 0, channel = 0;
    int note = 0;                 // 0 none, 1..36
    int sample = 0;               // 0-based
    int effect = 0;
    int param = 0;
};

struct OktSpec {
    std::array<int, 4> channelLayout{0, 0, 0, 0};   // CMOD words: non-zero = a pair of channels
    int speed = 6;
    std::vector<int> patternRows{64};   // one PBOD chunk per entry
    std::optional<int> patternCount;    // SLEN; default: the number of bodies
    std::vector<std::uint8_t> orders{0};
    std::optional<int> songLength;      // PLEN; default: the number of orders
    std::vector<OktSample> samples;     // SAMP entries; SBOD chunks for the non-empty ones
    std::vector<OktCell> cells;
    // Chunks written after the others (id, data), for unknown or repeated chunks.
    std::vector<std::pair<std::string, Bytes>> extraChunks;
};

// The channel count a layout gives: one or two per position.
int oktChannels(const OktSpec& spec);
Bytes buildOkt(const OktSpec& spec);

}  // namespace trv::test
