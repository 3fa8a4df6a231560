#pragma once
// The on-disk records of a Scream Tracker 3 module: the 96-byte file header
// and the 80-byte instrument record, which STMIK (STX) files share. Numbers
// are little-endian; file positions are paragraph numbers (position / 16).

#include <array>
#include <cstdint>
#include <string>

#include "base/reader.h"

namespace trv::s3m {

inline constexpr int kChannelSettings = 32;
inline constexpr std::size_t kFileHeaderBytes = 96;
inline constexpr std::size_t kInstrumentBytes = 80;
// The largest middle-C rate kept (a rate must fit an int).
inline constexpr std::uint32_t kMaxC4Rate = 0x7FFFFFFF;

struct FileHeader {
    std::string title;   // up to its first NUL
    int orderCount = 0;
    int instrumentCount = 0;
    int patternCount = 0;
    int flags = 0;         // bit 4: Amiga limits; bit 6: fast volume slides
    int createdWith = 0;   // tracker nibble, major nibble, minor byte
    int sampleFormat = 0;  // 1 signed, 2 unsigned
    std::array<char, 4> signature{};   // "SCRM"
    int globalVolume = 0;
    int initialSpeed = 0;
    int initialTempo = 0;
    int masterVolume = 0;  // bit 7: stereo
    int defaultPan = 0;    // 0xFC: a channel pan table follows the pointer tables
    std::array<std::uint8_t, kChannelSettings> channelSettings{};   // 0xFF: channel off

    bool amigaLimits() const { return flags & 0x10; }
    bool fastVolumeSlides() const { return flags & 0x40; }
    bool unsignedSamples() const { return sampleFormat == 2; }
    bool stereo() const { return masterVolume & 0x80; }
    bool panTable() const { return defaultPan == 0xFC; }
};

struct InstrumentHeader {
    int type = 0;   // 0 empty, 1 sample, 2 and above AdLib
    int dataParagraph = 0;   // the low 16 bits of the data position / 16
    // Sample instruments: counted in sample frames.
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    // AdLib instruments: the OPL register bytes in place of length and loop.
    std::array<std::uint8_t, 11> registers{};
    int volume = 0;
    int flags = 0;    // bit 0 loop, bit 2 16-bit
    int c4Rate = 0;   // the middle-C rate, at most kMaxC4Rate
    std::string name;   // up to its first NUL, not yet cleaned
    std::array<char, 4> signature{};   // "SCRS" for samples, "SCRI" for AdLib

    bool sample() const { return type == 1; }
    bool adlib() const { return type > 1; }
    bool loop() const { return flags & 1; }
    bool sixteenBit() const { return flags & 4; }
};

// Each reads its record at the reader's position and leaves the reader
// after it; what the file lacks reads as 0.
FileHeader readFileHeader(Reader& r);
InstrumentHeader readInstrumentHeader(Reader& r);

}  // namespace trv::s3m
