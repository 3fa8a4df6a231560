#pragma once
// Turns a sample's stored data into a Patch in the patch store.

#include <cstdint>
#include <memory>
#include <span>

#include "load/registry.h"
#include "mixer/patch.h"

namespace trv {

// How a sample's bytes are stored. The default is signed PCM as it plays
// (16-bit samples as little-endian words, or big-endian ones under the
// BigEndianSamples option).
struct SampleEncoding {
    bool unsignedValues = false;   // 0x80 (0x8000) is the centre; kept in the patch mode, not converted
    bool delta = false;            // each value the difference from the one before, at the sample's width
    bool byteDelta = false;        // byte-wise differences whatever the width (ignored with delta)
    bool sevenBit = false;         // 7-bit values, doubled on the way in (before the deltas)
    bool resampleEightfold = false;   // short synth waveforms: the patch store resamples them 8x longer
};

// Sample ingestion: decodes a sample's stored data into a Patch and hands
// it to the patch store, at the C-4 rate of the context's Options. Each
// returns 0, -7 for a sample index outside 0..254, or the patch store's
// result. A sample of 4 bytes or less, or with no data, makes no Patch.

// The data at the reader's position, which is left after the sample (as
// far as the file goes). A refused index still moves past the data.
int ingestFromFile(LoadContext& ctx, Reader& file, int sampleIndex, const Sample& sample,
                   SampleEncoding encoding = {});

// The data in bytes (unpacked, or cut from the file by the loader); the
// sample's length is cut to what they hold.
int ingestFromBytes(LoadContext& ctx, int sampleIndex, const Sample& sample, std::span<const std::uint8_t> bytes,
                    SampleEncoding encoding = {});

// An FM instrument: its 11 OPL register bytes (missing ones are 0).
int ingestFm(LoadContext& ctx, int sampleIndex, std::span<const std::uint8_t> registers);

// The decoding half of ingestion, for tests: reads the data from the file
// (or copies it from bytes, when file is null), undoes its storage encoding
// and fills the Patch header, leaving the file positioned after the
// sample. nullptr when the sample makes no Patch. The length is bounded by
// what the file or bytes hold, so a hostile length cannot size the
// allocation.
std::unique_ptr<Patch> decodeSample(Reader* file, std::span<const std::uint8_t> bytes, int sampleIndex,
                                    const Sample& sample, SampleEncoding encoding, const Options& options);

// An FM instrument's Patch.
std::unique_ptr<Patch> makeFmPatch(int sampleIndex, std::span<const std::uint8_t> registers);

}  // namespace trv
