#pragma once
// Builds 15-instrument Soundtracker modules: the 600-byte header with its
// instrument records (loop starts in bytes), 4-channel Protracker patterns
// and the sample data. Every stored field can be set directly, so files
// that a Soundtracker could not have written are described the same way.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/mod_fixture.h"

namespace trv::test {

struct M15Instrument {
    std::string name;
    int lengthWords = 0;
    int finetuneByte = 0;        // stored as is
    int volume = 64;
    int loopStartBytes = 0;
    int loopLengthWords = 0;     // the oldest trackers' "no loop"; later ones wrote 1
    std::vector<std::uint8_t> data;   // cut or zero-padded to 2 x lengthWords
};

struct M15Fixture {
    std::string title = "soundtracker";
    int songLength = 1;
    int restartByte = 0x78;
    std::vector<std::uint8_t> orders{0};      // the rest of the 128 are 0
    std::array<M15Instrument, 15> instruments{};
    std::map<std::tuple<int, int, int>, ModCell> cells;   // (pattern, row, channel)
    std::optional<int> patternsWritten;       // default: 1 + the highest order
    std::vector<std::uint8_t> trailer;        // appended after the samples

    M15Fixture& set(int pattern, int row, int channel, ModCell cell) {
        cells[{pattern, row, channel}] = cell;
        return *this;
    }
    // One instrument with a sample of the given bytes (rounded up to words).
    M15Fixture& sample(int index, std::vector<std::uint8_t> bytes, std::string name = "");

    int impliedPatterns() const;
    std::vector<std::uint8_t> build() const;
    static constexpr std::size_t kPatternOffset = 600;
};

}  // namespace trv::test
