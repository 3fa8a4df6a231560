#pragma once
// The shape of a Protracker module, which every member of the family keeps
// or rebuilds: 4 channels of 64-row patterns, 31 samples, 128 orders,
// 4-byte events, and the 1084-byte header that opens a MOD file.

#include <array>
#include <cstdint>

namespace trv::protracker {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;
inline constexpr int kSamples = 31;
inline constexpr int kMaxOrders = 128;
inline constexpr int kEventBytes = 4;
inline constexpr int kPatternBytes = kRows * kChannels * kEventBytes;   // 1024, a Protracker pattern
inline constexpr int kTrackBytes = kRows * kEventBytes;                 // 256, one channel of one

inline constexpr int kModTitleBytes = 20;
inline constexpr int kModHeaderBytes = 1084;
inline constexpr int kModSongLengthOffset = 950;
inline constexpr int kModOrderOffset = 952;
inline constexpr int kModMarkOffset = 1080;
inline constexpr int kSoundtrackerSamples = 15;
inline constexpr int kSoundtrackerHeaderBytes = 600;

// Protracker's period list, index 0 standing for "no note"; index 1 (856)
// is the Module's note 37.
inline constexpr std::array<int, 37> kProtrackerPeriods = {
    0,   856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
inline constexpr int kNoteIndexBase = 36;

// A note stored as an index into the period list: 0 stays empty, anything
// that would land beyond the note range is no note either.
std::uint8_t noteFromIndex(int index);

}  // namespace trv::protracker
