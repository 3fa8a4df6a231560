#pragma once
// Builds Protracker-family module files from a compact description: title,
// signature, order list, instrument records, a sparse set of pattern cells
// and the sample data. Every stored field can be set directly, so damaged
// files are described the same way as good ones.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace trv::test {

struct ModInstrument {
    std::string name;
    int lengthWords = 0;
    int finetune = 0;            // nibble -8..7 (stored in the low nibble)
    int volume = 64;
    int loopStartWords = 0;
    int loopLengthWords = 1;     // 1 = no loop, as Protracker stores it
    // Sample bytes as stored; cut or zero-padded to 2 x lengthWords unless
    // storedAsIs is set (for ADPCM blocks and the like).
    std::vector<std::uint8_t> data;
    bool storedAsIs = false;
};

struct ModCell {
    int period = 0;              // 12 bits
    int instrument = 0;          // 8 bits
    int effect = 0;              // 4 bits
    int param = 0;
};

struct ModFixture {
    std::string title = "fixture";
    std::string signature = "M.K.";
    int channels = 4;            // channels written per row
    int songLength = 1;
    int restartByte = 0x7F;
    std::vector<std::uint8_t> orders{0};          // the rest of the 128 are 0
    std::optional<int> patternsWritten;           // default: what the order list implies
    std::array<ModInstrument, 31> instruments{};
    std::map<std::tuple<int, int, int>, ModCell> cells;   // (pattern, row, channel)
    bool writeSamples = true;
    std::vector<std::uint8_t> trailer;            // appended after everything

    ModFixture& set(int pattern, int row, int channel, ModCell cell) {
        cells[{pattern, row, channel}] = cell;
        return *this;
    }
    // One instrument with a sample of the given bytes (rounded up to words).
    ModFixture& sample(int index, std::vector<std::uint8_t> bytes, std::string name = "");

    // Patterns implied by the order list: 1 + highest entry before the
    // first one with bit 7 set.
    int impliedPatterns() const;
    std::vector<std::uint8_t> build() const;
    // Byte offsets of the structures, for cutting files at their boundaries.
    static constexpr std::size_t kSignatureOffset = 1080;
    static constexpr std::size_t kPatternOffset = 1084;
    std::size_t sampleOffset() const;
};

}  // namespace trv::test
