#pragma once
// The headers that open a Protracker-family file: the 1084-byte MOD header
// (title, 31 sample records, song length, restart byte, 128 orders, a
// 4-byte mark at 1080), kept by Startrekker and by the packers that changed
// only the mark, the events or the samples; and the 600-byte header of the
// 15-instrument Soundtracker modules, which has no mark.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/reader.h"
#include "formats/common/protracker_layout.h"
#include "formats/common/sample_record.h"

namespace trv::protracker {

template <std::size_t Samples>
struct Header {
    std::string title;   // as stored, up to its first NUL
    std::array<SampleRecord, Samples> samples;
    int songLength = 0;
    int restartByte = 0;   // also a fingerprint of the tracker that wrote the file
    std::array<std::uint8_t, kMaxOrders> orders{};
};

struct ModHeader : Header<kSamples> {
    std::array<char, 4> mark{};   // "M.K.", "8CHN", "FLT4" ...
};
using SoundtrackerHeader = Header<kSoundtrackerSamples>;

// Each reads at the cursor (a Protracker 3 IFF file holds its MOD body
// inside a chunk) and leaves it after the header; what the file lacks
// reads as 0.
ModHeader readModHeader(Reader& file);
SoundtrackerHeader readSoundtrackerHeader(Reader& file);

// 1 + the highest of the first songLength order bytes.
int patternCountFromOrders(std::span<const std::uint8_t> orders, int songLength);

// Song length 1..128 and every played order below patternCount.
bool ordersPlausible(std::span<const std::uint8_t> orders, int songLength, int patternCount);

}  // namespace trv::protracker
