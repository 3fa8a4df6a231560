#pragma once
// Builds Startrekker and Audio Sculpture modules ("FLT4", "FLT8", "EXO4",
// "EXO8"): Protracker's layout, written by the MOD fixture writer. For the
// eight-channel marks each pattern is written as two four-channel halves
// (channels 0..3 for all 64 rows, then channels 4..7) and every order entry
// is stored doubled.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/mod_fixture.h"

namespace trv::test {

struct StartrekkerFixture {
    // Title, instruments, song length, restart byte and sample data; its
    // signature, channels, orders and cells are set from the fields below.
    ModFixture base;
    std::string mark = "FLT8";
    std::vector<std::uint8_t> orders{0};   // pattern numbers as played; the rest of the 128 are 0
    // Written in place of the (doubled) orders when set: every entry as stored.
    std::optional<std::vector<std::uint8_t>> storedOrders;
    std::optional<int> patterns;           // default: 1 + the highest order
    std::map<std::tuple<int, int, int>, ModCell> cells;   // (pattern, row, channel 0..7)

    StartrekkerFixture& set(int pattern, int row, int channel, ModCell cell) {
        cells[{pattern, row, channel}] = cell;
        return *this;
    }
    bool eightChannels() const { return mark.size() == 4 && mark[3] == '8'; }
    // Bytes of one stored pattern: 1024, or 2048 for the eight-channel marks.
    std::size_t patternBytes() const { return eightChannels() ? 2048 : 1024; }
    std::vector<std::uint8_t> build() const;
};

}  // namespace trv::test
