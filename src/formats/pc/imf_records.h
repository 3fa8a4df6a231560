#pragma once
// The on-disk records of an Imago Orpheus module: the file header with its
// channel records and orders, the pattern header, the instrument record
// with its key map and volume envelope, and the sample header. Numbers are
// little-endian.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/reader.h"

namespace trv::imf {

inline constexpr std::string_view kSignature = "IM10";
inline constexpr std::string_view kInstrumentSignature = "II10";
inline constexpr int kChannelRecords = 32;
inline constexpr int kOrderEntries = 256;
inline constexpr int kKeys = 96;               // key map bytes the player uses
inline constexpr int kEnvelopePoints = 16;
inline constexpr std::size_t kFileHeaderBytes = 832;
inline constexpr std::size_t kPatternHeaderBytes = 4;
inline constexpr std::size_t kInstrumentBytes = 384;
inline constexpr std::size_t kSampleHeaderBytes = 64;

// Channel status values.
inline constexpr int kChannelEnabled = 0;
inline constexpr int kChannelMuted = 1;
inline constexpr int kChannelDisabled = 2;

struct ChannelRecord {
    std::string name;   // 12 bytes
    int chorus = 0;
    int reverb = 0;
    int pan = 0;        // 0..255
    int status = 0;     // kChannelEnabled, kChannelMuted or kChannelDisabled
};

struct FileHeader {
    std::string songName;   // up to its first NUL, not yet cleaned
    int orderCount = 0;
    int patternCount = 0;
    int instrumentCount = 0;
    int flags = 0;          // bit 0: linear frequency table
    int initialSpeed = 0;
    int initialTempo = 0;
    std::string signature;  // kSignature
    std::array<ChannelRecord, kChannelRecords> channels{};
    std::array<std::uint8_t, kOrderEntries> orders{};
};

struct PatternHeader {
    int size = 0;   // bytes of the pattern, these four included
    int rows = 0;
};

struct EnvelopeNode {
    std::uint16_t x = 0;
    std::int16_t y = 0;
};

struct InstrumentRecord {
    std::string name;                        // up to its first NUL, not yet cleaned
    std::array<std::uint8_t, kKeys> keyMap{};   // sample of the instrument per key
    std::array<EnvelopeNode, kEnvelopePoints> volumePoints{};
    int volumePointCount = 0;
    int volumeSustain = 0;
    int volumeLoopStart = 0;
    int volumeLoopEnd = 0;
    int volumeFlags = 0;   // bit 0 on, bit 1 sustain, bit 2 loop
    int fadeout = 0;
    int sampleCount = 0;
    std::string signature;   // kInstrumentSignature
};

struct SampleHeader {
    std::string fileName;   // up to its first NUL
    std::uint32_t length = 0;   // bytes
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t middleCRate = 0;   // Hz
    int volume = 0;
    int pan = 0;
    int flags = 0;   // bit 0 loop, bit 2 16-bit
};

// Each reads its record at the reader's position and leaves the reader
// after it; what the file lacks reads as 0.
FileHeader readFileHeader(Reader& r);
PatternHeader readPatternHeader(Reader& r);
InstrumentRecord readInstrumentRecord(Reader& r);
SampleHeader readSampleHeader(Reader& r);

}  // namespace trv::imf
