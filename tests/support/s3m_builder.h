#pragma once
// Builds small Scream Tracker 3 modules from a compact description.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv::test {

struct S3mCell {
    int row = 0;
    int channel = 0;
    int note = -1;          // stored note byte; -1 = no note/instrument field
    int instrument = 0;
    int volume = -1;        // -1 = no volume field
    int command = 0;        // letter number (A = 1); 0 with param -1 = no command field
    int param = -1;
};

struct S3mPattern {
    std::vector<S3mCell> cells;
    bool absent = false;    // pointer 0
};

struct S3mInstrument {
    int type = 1;                      // 0 empty, 1 sample, 2.. AdLib
    std::string name;
    std::vector<std::uint8_t> data;    // stored sample bytes
    std::uint32_t length = 0;          // stored length field (in samples); 0 = from data
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    int flags = 0;                     // bit 0 loop, bit 2 16-bit
    int volume = 64;
    std::uint32_t rate = 8363;
    std::array<std::uint8_t, 12> registers{};   // AdLib only
    std::string signature;             // empty = the one the type calls for
};

struct S3mSpec {
    std::string title = "fixture";
    std::vector<std::uint8_t> orders{0};
    int flags = 0;
    int version = 0x1320;
    int sampleFormat = 2;
    int speed = 6;
    int tempo = 125;
    int masterVolume = 0xB0;           // bit 7: stereo
    std::array<std::uint8_t, 32> channelSettings = defaultChannels();
    bool panTable = false;
    std::array<std::uint8_t, 32> pans{};
    std::vector<S3mInstrument> instruments;
    std::vector<S3mPattern> patterns{S3mPattern{}};

    // Four channels L R R L, the rest off.
    static std::array<std::uint8_t, 32> defaultChannels() {
        std::array<std::uint8_t, 32> c{};
        c.fill(0xFF);
        c[0] = 0; c[1] = 8; c[2] = 9; c[3] = 1;
        return c;
    }
};

// File positions of the parts, for tests that damage them.
struct S3mLayout {
    std::size_t instrumentPointers = 0;   // the 16-bit paragraph table
    std::size_t patternPointers = 0;
    std::vector<std::size_t> instruments; // each 80-byte record
    std::vector<std::size_t> patterns;
    std::vector<std::size_t> sampleData;
};

std::vector<std::uint8_t> buildS3m(const S3mSpec& spec, S3mLayout* layout = nullptr);

}  // namespace trv::test
