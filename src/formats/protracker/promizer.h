#pragma once
// What the Promizer and Pha Packer layouts share: the sanity test of their
// sample records, and orders given as offsets (or other values) that are
// numbered in ascending order.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/common/packed_song.h"

namespace trv::protracker {

// Every record: at most 0x8000 words, the loop starting inside the sample
// and ending at most one word after it.
bool samplesSane(std::span<const SampleRecord> samples);

struct NumberedOrders {
    std::vector<std::uint8_t> orders;
    std::size_t patternCount = 0;
};
// The distinct values numbered in ascending order (the smallest is 0);
// each order becomes its value's number.
NumberedOrders numberByValue(std::span<const std::uint32_t> values);

// Promizer 1.0c and 1.8a: the same layout after replay code of different
// lengths; start is where the header begins.
int loadPromizerStream(LoadContext& ctx, std::string_view version, std::uint64_t start);

// Promizer 2.0 and 4.0: the mark at the start of the file (4.0 only),
// where the header starts, the finetune's unit (8: half steps of
// Protracker's) and where the samples start.
struct PromizerDictionaryLayout {
    std::string_view version;
    std::string_view mark{};   // at offset 0, before the header; empty for none
    std::uint64_t start = 0;
    int finetuneScale = 16;
    bool samplesAfterGap = true;   // 4 bytes after the dictionary, else at X itself
};
int loadPromizerDictionary(LoadContext& ctx, const PromizerDictionaryLayout& layout);

}  // namespace trv::protracker
