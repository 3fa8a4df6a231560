#pragma once
// Builds DIGI Booster module files from a compact description: the header
// fields, up to 31 samples, a sparse set of pattern cells written plain or
// packed with row masks (plain: channel by channel; packed: row by row),
// and the sample data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct DigiSample {
    std::string name;
    Bytes data{};
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    int volume = 64;
    int finetune = 0;             // the stored byte
    std::optional<std::uint32_t> length{};   // stored length; default: the data's
};

struct DigiCell {
    int pattern = 0, row = 0, channel = 0;
    int period = 0;               // 12 bits
    int instrument = 0;
    int effect = 0;
    int param = 0;
};

struct DigiSpec {
    std::string version = "V1.6";
    std::string title = "digi fixture";
    int channels = 4;
    bool packed = false;
    int patterns = 1;
    std::vector<std::uint8_t> orders{0};
    std::vector<DigiSample> samples;   // up to 31
    std::vector<DigiCell> cells;
    // Added to the size word of every packed pattern (a damaged file).
    int packedSizeError = 0;
};

Bytes buildDigi(const DigiSpec& spec);

}  // namespace trv::test
