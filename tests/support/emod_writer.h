#pragma once
// Builds Quadra Composer (EMOD) module files from a compact description:
// the header chunk's samples, pattern directory and order list, a sparse
// set of pattern cells, and the sample data chunk.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct EmodSample {
    std::string name;
    Bytes data{};                 // an even number of bytes (lengths are in words)
    int volume = 64;
    bool looped = false;
    int finetune = 0;             // the stored byte (high nibble: Protracker finetune)
    int loopStartWords = 0;
    int loopLengthWords = 0;
    std::optional<int> lengthWords{};   // stored length; default: the data's
};

struct EmodPatternEntry {
    int number = 0;
    int rows = 64;
};

struct EmodCell {
    int entry = 0;                // index in the pattern directory
    int row = 0, channel = 0;
    int instrument = 0;
    int note = 255;               // stored note index; 255: none
    int effect = 0;
    int param = 0;
};

struct EmodSpec {
    int version = 1;
    std::string songName = "emod fixture";
    std::string composer = "someone";
    int tempo = 125;
    std::vector<EmodSample> samples;
    std::vector<EmodPatternEntry> directory{{0, 64}};
    std::vector<std::uint8_t> orders{0};
    std::vector<EmodCell> cells;
    // Chunks after the three (id, data), and whether the three are written.
    std::vector<std::pair<std::string, Bytes>> extraChunks;
    bool writePatterns = true;
    bool writeSamples = true;
};

Bytes buildEmod(const EmodSpec& spec);

}  // namespace trv::test
