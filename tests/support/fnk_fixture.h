#pragma once
// Builds Funktracker modules: the 2449-byte header ("Funk", tempo byte,
// "F2", channel digits, orders ended by 0xFF, break rows, 64 instruments),
// 3-byte events and the sample data of every instrument longer than 2 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trv::test {

struct FnkInstrument {
    std::string name{};
    std::vector<std::uint8_t> data{};        // signed 8-bit
    std::int32_t loopStart = -1;             // -1: no loop
    int volume = 255;
    int pan = 128;
    std::optional<std::uint32_t> length{};   // stored length; default the data's
};

struct FnkCell {
    int pattern = 0, row = 0, channel = 0;
    int note = 0;                            // the 6-bit note field: 0..60 a note, 61..63 empty
    int instrument = 0;                      // 0-based, 6 bits
    int effect = 0;                          // the nibble the loader drops
    int param = 0;
};

struct FnkSpec {
    std::string signature = "Funk";
    std::string format = "F2";
    std::string channelDigits = "04";
    int tempoByte = 0;                       // byte 7
    std::vector<std::uint8_t> orders{0};     // followed by 0xFF unless they fill all 256
    std::array<std::uint8_t, 128> breakRows = filledBreakRows();
    std::optional<int> patterns;             // default: 1 + the highest order
    std::vector<FnkInstrument> instruments;  // up to 64; the rest are empty
    std::vector<FnkCell> cells;

    static std::array<std::uint8_t, 128> filledBreakRows() {
        std::array<std::uint8_t, 128> rows{};
        rows.fill(63);
        return rows;
    }
    // Channels the events are written for: the digits, or 8 when they are not digits.
    int channels() const;
};

// Offsets in the header.
inline constexpr std::size_t kFnkTempoOffset = 7;
inline constexpr std::size_t kFnkDigitsOffset = 14;
inline constexpr std::size_t kFnkOrderOffset = 17;
inline constexpr std::size_t kFnkBreakOffset = 273;
inline constexpr std::size_t kFnkHeaderBytes = 2449;

std::vector<std::uint8_t> buildFnk(const FnkSpec& spec);

}  // namespace trv::test
