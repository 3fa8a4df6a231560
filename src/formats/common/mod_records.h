#pragma once
// The on-disk records of a Protracker-family module: the 1084-byte header
// that opens the file, with its 31 sample records, and the 600-byte header
// of the older 15-instrument Soundtracker modules, which have the same
// sample records and no signature. Numbers are big-endian; lengths and loop
// lengths count 16-bit words.

#include <array>
#include <cstdint>
#include <string>

#include "base/reader.h"

namespace trv::mod {

inline constexpr int kSampleRecords = 31;
inline constexpr int kOrderEntries = 128;
inline constexpr std::size_t kSampleHeaderBytes = 30;
inline constexpr std::size_t kFileHeaderBytes = 1084;
inline constexpr int kSoundtrackerRecords = 15;
inline constexpr std::size_t kSoundtrackerHeaderBytes = 600;

struct SampleHeader {
    std::string name;   // cleaned
    int lengthWords = 0;
    int finetune = 0;   // -8..7, from the low nibble
    int finetuneByte = 0;   // as stored, high nibble too
    int volume = 0;     // as stored; the player caps it at 64
    int loopStartWords = 0;   // a Soundtracker stored bytes here
    int loopLengthWords = 0;
};

struct FileHeader {
    std::string title;   // as stored, up to its first NUL
    std::array<SampleHeader, kSampleRecords> samples;
    int songLength = 0;
    int restartByte = 0;   // also a fingerprint of the tracker that wrote the file
    std::array<std::uint8_t, kOrderEntries> orders{};
    std::array<char, 4> signature{};   // "M.K.", "8CHN", "16CH" ...
};

struct SoundtrackerHeader {
    std::string title;   // as stored, up to its first NUL
    std::array<SampleHeader, kSoundtrackerRecords> samples;
    int songLength = 0;
    int restartByte = 0;
    std::array<std::uint8_t, kOrderEntries> orders{};
};

// Each reads its record at the reader's position and leaves the reader
// after it; what the file lacks reads as 0.
SampleHeader readSampleHeader(Reader& r);
FileHeader readFileHeader(Reader& r);
SoundtrackerHeader readSoundtrackerHeader(Reader& r);

}  // namespace trv::mod
