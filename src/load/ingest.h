#pragma once
// Turns a sample's stored data into a Patch in the patch store.

#include <cstdint>
#include <memory>
#include <span>

#include "load/registry.h"
#include "mixer/patch.h"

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
// Returns 0, -7 for a sample index outside 0..254, or the patch store's
// result.
int ingestSample(LoadContext& ctx, Reader* file, int sampleIndex, int c4Rate, int flags,
                 const Sample* sample, std::span<const std::uint8_t> buffer = {});

// The decoding half of ingestSample: reads (or copies) the data, undoes its
// storage encoding and fills the Patch header, leaving the file positioned
// after the sample. nullptr when the sample makes no Patch (4 bytes or
// less, or no data at all). The length is bounded by what the file or
// buffer holds, so a hostile length cannot size the allocation.
std::unique_ptr<Patch> decodeSample(Reader* file, int sampleIndex, int c4Rate, int flags, const Sample& sample,
                                    std::span<const std::uint8_t> buffer, const Options& options);

// An FM instrument's Patch: 11 OPL register bytes (missing ones are 0).
std::unique_ptr<Patch> makeFmPatch(int sampleIndex, std::span<const std::uint8_t> registers);

}  // namespace trv
