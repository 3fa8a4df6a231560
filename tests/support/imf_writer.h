#pragma once
// Builds small Imago Orpheus (IMF) modules from tables.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct ImfChannel {
    int status = 0;          // 0 enabled, 1 muted, 2 disabled
    int pan = 128;
    int chorus = 0;
    int reverb = 0;
};

// One packed entry; a field of -1 is left out of the entry.
struct ImfCell {
    int row = 0, channel = 0;
    int note = -1;           // stored note byte (with the instrument byte)
    int instrument = 0;
    int effect = -1;         // first column (mask 0x80): command number
    int param = 0;
    int effect2 = -1;        // second column (mask 0x40)
    int param2 = 0;
};

struct ImfPattern {
    int rows = 64;
    std::vector<ImfCell> cells;
    Bytes raw;               // packed data used in place of the cells when not empty
};

struct ImfEnvelope {
    std::vector<std::array<int, 2>> points;   // (x, y)
    int storedCount = -1;    // -1: the number of points
    int sustain = 0, loopStart = 0, loopEnd = 0;
    int flags = 0;           // bit 0 on, bit 1 sustain, bit 2 loop
};

struct ImfSample {
    std::string fileName;
    Bytes data;              // as stored (16-bit: two bytes a value, little-endian)
    std::uint32_t loopStart = 0, loopEnd = 0;
    std::uint32_t rate = 8363;
    int volume = 64, pan = 128;
    int flags = 0;           // bit 0 loop, bit 2 16-bit
    std::int64_t length = -1;   // stored length; -1: the data's
};

struct ImfInstrument {
    std::string name;
    std::array<std::uint8_t, 120> keyMap{};   // sample within the instrument per note
    ImfEnvelope volume;
    int fadeout = 0;
    std::string signature = "II10";
    std::vector<ImfSample> samples;
};

struct ImfSpec {
    std::string title = "imf fixture";
    std::vector<std::uint8_t> orders{0};
    int flags = 1;           // linear frequency table
    int speed = 6, tempo = 125;
    // The channels past these are written disabled.
    std::vector<ImfChannel> channels{ImfChannel{}, ImfChannel{}, ImfChannel{}, ImfChannel{}};
    std::vector<ImfPattern> patterns{ImfPattern{}};
    std::vector<ImfInstrument> instruments;
    int storedPatternCount = -1;      // -1: the number of patterns
    int storedInstrumentCount = -1;   // -1: the number of instruments
};

Bytes buildImf(const ImfSpec& spec);

}  // namespace trv::test
