#pragma once
// Turns a sample's stored data into a Patch in the patch store.

#include <cstdint>
#include <span>

#include "load/registry.h"

namespace trv {

namespace ingest {
inline constexpr int Delta = 0x01;
inline constexpr int Unsigned = 0x02;
inline constexpr int Delta8 = 0x04;
inline constexpr int SevenBit = 0x08;
inline constexpr int FromBuffer = 0x10;
inline constexpr int Resample8 = 0x20;
}  // namespace ingest

// file: the reader positioned at the sample data (nullptr when the data is
// in `buffer`). sample: the Sample record, or nullptr for an FM instrument
// whose 11 register bytes are in `buffer`.
int ingestSample(LoadContext& ctx, Reader* file, int sampleIndex, int c4Rate, int flags,
                 const Sample* sample, std::span<const std::uint8_t> buffer = {});

}  // namespace trv
