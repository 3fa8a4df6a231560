#pragma once
// One sample as the output side sees it: a small header and its PCM data
// (or, for an FM instrument, 11 bytes of OPL register values).

#include <cstdint>
#include <vector>

namespace trv {

namespace patchmode {
inline constexpr int Bits16 = 0x1;
inline constexpr int Unsigned = 0x2;
inline constexpr int Loop = 0x4;
inline constexpr int Bidi = 0x8;
inline constexpr int Reverse = 0x10;
}  // namespace patchmode

inline constexpr int kPitchReference = 130812;
inline constexpr int kFmPitchReference = 60;
// Patch numbers are sample numbers: Fast Tracker II modules have up to
// 1024 samples (16 to an instrument), and each one needs its patch to sound.
inline constexpr int kMaxPatches = 1024;

struct Patch {
    int kind = 1;
    int number = 0;
    int mode = 0;
    int length = 0;              // bytes; -1 marks an FM patch
    int loopStart = 0;
    int loopEnd = 0;
    int baseRate = 0;
    int pitchReference = kPitchReference;
    int reserved1 = 0x7FFFFFFF;
    int reserved2 = 0;
    int pan = 0;                 // -128..127
    int reserved3 = 0;
    int baseNote = 120;
    // PCM data with 8 spare zero bytes after `length` (room for guard samples).
    std::vector<std::uint8_t> data;

    bool isFm() const { return length == -1; }
    bool operator==(const Patch&) const = default;
};

}  // namespace trv
