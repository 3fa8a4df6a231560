#pragma once
// Builds Poly Tracker (PTM) modules from tables: header, instrument
// records, packed patterns at paragraph positions and delta-coded sample
// data. Every count and position can be overridden, so damaged files are
// described the same way as good ones.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct PtmCell {
    int pattern = 0, row = 0, channel = 0;
    int note = -1;             // -1: no note and instrument bytes
    int instrument = 0;
    int command = -1;          // -1: no command bytes
    int param = 0;
    int volume = -1;           // -1: no volume byte
};

struct PtmSample {
    int type = 1;              // bits 0..1: 1 = sample; 4 loop, 8 ping-pong, 16 16-bit
    std::string name;
    std::string fileName;
    Bytes data;                // the decoded bytes; stored delta-coded
    int volume = 64;
    int rate = 8363;           // middle-C rate
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::optional<std::uint32_t> length;         // stored length; default: the data's
    std::optional<std::uint32_t> dataPosition;   // default: where the data is written
};

struct PtmSpec {
    std::string title = "ptm fixture";
    int versionMajor = 2, versionMinor = 3;
    int channels = 4;
    int patterns = 1;
    std::vector<std::uint8_t> orders{0};
    std::array<std::uint8_t, 32> pans{};   // 0..15
    std::vector<PtmCell> cells;
    std::vector<PtmSample> samples;
    std::set<int> unstoredPatterns;        // written with position 0
    std::optional<int> orderCount, instrumentCount, patternCount;   // stored counts
    std::string signature = "PTMF";
};

Bytes buildPtm(const PtmSpec& spec);

// Poly Tracker's delta coding: each byte holds the difference from the one before.
Bytes deltaEncode(const Bytes& data);

}  // namespace trv::test
