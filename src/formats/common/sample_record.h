#pragma once
// One sample as a Protracker-family file describes it. MOD files and the
// packers that kept its header store a 30-byte record (a 22-byte name, then
// the 8 bytes below); most packers store only the 8 bytes: length,
// finetune, volume, loop start, loop length, big-endian, lengths in 16-bit
// words. Packers with records of their own fill the same struct.

#include <cstdint>
#include <span>
#include <string>

#include "base/reader.h"

namespace trv::protracker {

inline constexpr int kModSampleRecordBytes = 30;
inline constexpr int kShortSampleRecordBytes = 8;
inline constexpr int kSampleNameBytes = 22;

// How a tracker wrote the finetune byte: Protracker keeps a signed nibble
// and ignores the high one; the packers wrote a signed byte.
enum class StoredFinetune { LowNibble, SignedByte };

struct SampleRecord {
    std::string name = {};     // cleaned; empty where the format drops names
    int lengthWords = 0;
    int finetune = 0;          // signed, as the format's StoredFinetune reads it
    int finetuneByte = 0;      // as stored, high nibble too
    int volume = 0;            // as stored
    int loopStartWords = 0;    // in the unit the format's SampleRules name
    int loopLengthWords = 0;
    std::uint64_t bytes() const { return 2 * static_cast<std::uint64_t>(lengthWords); }
};

// The 30-byte record at the cursor; nameBytes of the name are kept (some
// packers reused the last two).
SampleRecord readSampleRecord(Reader& file, StoredFinetune finetune = StoredFinetune::LowNibble,
                              int nameBytes = kSampleNameBytes);
// The 8-byte record at the cursor.
SampleRecord readShortSampleRecord(Reader& file, StoredFinetune finetune = StoredFinetune::SignedByte);

std::uint64_t totalSampleBytes(std::span<const SampleRecord> samples);

}  // namespace trv::protracker
