#pragma once
// Builds small Scream Tracker 2 (STM, STX), MultiTracker (MTM), Composer
// 669, Farandole (FAR) and Ultra Tracker (ULT) modules from tables.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/flags.h"

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

// A looped square wave: `period` bytes per cycle, half high, half low
// (signed bytes; the unsigned formats get them shifted by 0x80).
Bytes squareWave(int period, int cycles, int amplitude = 100);

// ---- STM ----
struct StmCell {
    int pattern = 0, row = 0, channel = 0;
    int note = 0xFF;          // stored note byte
    int instrument = 0;       // 0..31
    int volume = 65;          // 0..127; 65 and above: none
    int command = 0;          // 0 none, 1 = A ...
    int param = 0;
};
struct StmSample {
    std::string name;
    Bytes data;
    int loopStart = 0;
    int loopEnd = 0xFFFF;     // 0xFFFF: no loop
    int volume = 64;
    int rate = 8448;          // Scream Tracker 2's middle C
    int length = -1;          // stored length; -1: the data's
};
// A sample of length bytes of 0x11, a value a test finds again in the patch.
StmSample stmSample(const std::string& name, int length, int loopStart, int loopEnd, int volume, int rate);
// The playback rules both Scream Tracker 2 loaders (STM, STX) set.
inline constexpr int kScream2Flags = flags::PortaSwitchesInstrument | flags::SlidesOnFirstTick |
                                     flags::KeepChannelOnMissingInstrument | flags::IgnoreMissingInstrument |
                                     flags::LoopStartAfterLoop | flags::ArpeggioHoldsPitch;
struct StmSpec {
    std::string title = "stm fixture";
    std::string tag = "!Scream!";
    int fileType = 2;
    int versionMajor = 2, versionMinor = 21;
    int tempo = 0x60;
    int patterns = 1;
    std::vector<std::uint8_t> orders{0, 99};
    std::vector<StmCell> cells;
    // Whole patterns given as bytes (replacing the cells of that pattern).
    std::map<int, Bytes> rawPatterns;
    std::vector<StmSample> samples;   // up to 31; the rest are empty
};
Bytes buildStm(const StmSpec& spec);

// ---- STX ----
struct StxCell {
    int pattern = 0, row = 0, channel = 0;
    int note = -1;            // -1: no note field
    int instrument = 0;
    int volume = -1;          // -1: no volume field
    int command = -1;         // -1: no command field
    int param = 0;
};
struct StxSpec {
    std::string title = "stx fixture";
    std::string tag = "!Scream!";
    bool version10 = false;   // patterns start with their packed length
    int tempo = 0x60;
    int patterns = 1;
    std::vector<std::uint8_t> orders{0};
    std::vector<StxCell> cells;
    std::vector<StmSample> samples;
};
Bytes buildStx(const StxSpec& spec);

// ---- MTM ----
struct MtmCell {
    int track = 1, row = 0;   // tracks are numbered from 1
    int b0 = 0, b1 = 0, b2 = 0;
};
struct MtmSample {
    std::string name;
    Bytes data;               // signed; stored unsigned
    std::uint32_t loopStart = 0, loopEnd = 0;
    int finetune = 0, volume = 64;
};
struct MtmSpec {
    std::string title = "mtm fixture";
    int version = 0x10;
    int storedTracks = 4;
    int channels = 4;
    int rowsPerTrack = 64;
    int attributes = 0;
    std::vector<std::uint8_t> orders{0};
    // Per pattern, 32 track numbers (missing ones are 0).
    std::vector<std::vector<int>> patterns{{1, 2, 3, 4}};
    std::array<std::uint8_t, 32> pans{};
    std::string comment;
    std::vector<MtmCell> cells;
    std::vector<MtmSample> samples;
};
Bytes buildMtm(const MtmSpec& spec);

// ---- 669 ----
struct Cell669 {
    int pattern = 0, row = 0, channel = 0;
    int b0 = 0xFF, b1 = 0, b2 = 0xFF;
};
struct Sample669 {
    std::string fileName;
    Bytes data;               // signed; stored unsigned
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0xFFFFF;
    std::int64_t length = -1; // stored length; -1: the data's
};
struct Spec669 {
    std::string tag = "if";
    std::array<std::string, 3> message{"line one", "line two", "line three"};
    int patterns = 1;
    std::vector<std::uint8_t> orders{0};   // the rest of the list is 0xFF
    std::vector<int> speeds{4};
    std::vector<int> breakRows{63};
    std::vector<Cell669> cells;
    std::vector<Sample669> samples;
};
Bytes build669(const Spec669& spec);

// ---- FAR ----
struct FarCell {
    int pattern = 0, row = 0, channel = 0;
    int note = 0, instrument = 0, volume = 0, effect = 0;
};
struct FarSample {
    int slot = 0;             // bit in the sample map
    std::string name;
    Bytes data;
    int loopStart = 0, loopEnd = 0;
    bool loop = false;
    bool sixteenBit = false;
    int volume = 0x0F;
};
struct FarSpec {
    std::string title = "far fixture";
    int version = 0x10;
    int defaultTempo = 4;
    std::string text;
    std::vector<std::uint8_t> orders{0};
    std::vector<int> patternRows{64};   // 0: a pattern of size 0
    int gapBeforePatterns = 0;          // bytes between the order block and the patterns, in the header's length
    std::vector<FarCell> cells;
    std::vector<FarSample> samples;
};
Bytes buildFar(const FarSpec& spec);

// ---- ULT ----
struct UltEventBytes {
    int note = 0, sample = 0, effects = 0, param2 = 0, param1 = 0;
    int repeat = -1;          // 0 and up: stored with the repeat code and this count
};
struct UltSample {
    std::string name;
    Bytes data;               // as stored (16-bit: two bytes a sample)
    std::uint32_t loopStart = 0, loopEnd = 0;
    int volume = 255;
    int flags = 0;
    int rate = 8363;          // version 4
    int finetune = 0;
};
struct UltSpec {
    int version = 4;
    std::string title = "ult fixture";
    std::vector<std::string> text;
    std::vector<std::uint8_t> orders{0};
    int channels = 4, patterns = 1;
    std::vector<int> pans;    // version 3 on; missing ones are 0
    // Per channel, the stored events in order; positions not reached are
    // filled with empty events.
    std::vector<std::vector<UltEventBytes>> channelEvents;
    std::vector<UltSample> samples;
};
Bytes buildUlt(const UltSpec& spec);

}  // namespace trv::test
