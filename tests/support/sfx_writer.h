#pragma once
// Builds SoundFX module files (15 or 31 samples) from a compact
// description: the length table, timer delay, sample records, order list
// (and in the 31-sample layout 4 unused bytes), a sparse set of pattern
// cells and the sample data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct SfxSample {
    std::string name;
    Bytes data{};
    int finetune = 0;             // the stored byte (low nibble, signed)
    int volume = 64;
    int loopStart = 0;            // bytes
    int loopLengthWords = 1;      // 1: no loop
    std::optional<std::uint32_t> length{};   // stored length; default: the data's
};

struct SfxCell {
    int pattern = 0, row = 0, channel = 0;
    int period = 0;               // 12 bits
    int instrument = 0;
    int effect = 0;
    int param = 0;
};

struct SfxSpec {
    int sampleSlots = 15;         // 15 or 31
    int timerDelay = 14212;       // tempo 125
    std::optional<std::string> tag;  // default: "SONG" for 15 slots, "SO31" for 31, as SoundFX wrote them
    std::vector<SfxSample> samples;
    std::vector<std::uint8_t> orders{0};
    std::optional<int> songLength;   // default: the number of orders
    std::optional<int> patterns;     // patterns written; default: highest order + 1
    std::vector<SfxCell> cells;
};

Bytes buildSfx(const SfxSpec& spec);

}  // namespace trv::test
