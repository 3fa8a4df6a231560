#pragma once
// The packers that kept Protracker's 1084-byte header (title, 31 instrument
// records, song length, orders, a 4-byte mark at 1080) and changed only the
// mark, the events or the samples.

#include <array>
#include <string>
#include <vector>

#include "formats/common/packed_mod.h"

namespace trv::packed {

inline constexpr int kModHeaderBytes = 1084;
inline constexpr int kModSongLengthOffset = 950;
inline constexpr int kModOrderOffset = 952;
inline constexpr int kModMarkOffset = 1080;

struct ModLayoutHeader {
    std::string title;                           // 20 characters
    std::vector<PackedSample> samples;           // 31, names cleaned
    int songLength = 0;
    std::array<std::uint8_t, kMaxOrders> orders{};
};

// Reads the header from the start of the file; the cursor ends after it.
ModLayoutHeader readModLayoutHeader(Reader& file);

// Song length 1..128 and every played order below patternCount.
bool ordersPlausible(const ModLayoutHeader& header, int patternCount);

// The sample table of Power Music and Wanton Packer (verbosity 2 and above):
// name, length, loop and volume of every named or non-trivial sample.
void reportNamedSamples(const Options& options, const Module& module, std::span<const PackedSample> samples);

}  // namespace trv::packed
