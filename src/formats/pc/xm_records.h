#pragma once
// The on-disk records of a Fast Tracker II module: the file header, the
// pattern header, the instrument header with its envelopes and vibrato,
// and the sample header. Numbers are little-endian.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/reader.h"

namespace trv::xm {

inline constexpr std::string_view kSignature = "Extended Module: ";
inline constexpr int kOrderEntries = 256;
inline constexpr int kKeys = 96;
inline constexpr int kEnvelopePoints = 12;   // room in the instrument header
// The file header is taken to end after the order table, whatever size
// it gives itself.
inline constexpr std::size_t kFileHeaderBytes = 80 + kOrderEntries;
inline constexpr std::size_t kInstrumentHeadBytes = 33;                 // up to the sample header size
inline constexpr std::size_t kInstrumentHeaderBytes = kInstrumentHeadBytes + 208;   // key map to fadeout
inline constexpr std::size_t kSampleHeaderBytes = 40;
inline constexpr int kWideRowsVersion = 0x0103;   // 16-bit row count in pattern headers

struct FileHeader {
    std::string signature;   // kSignature
    std::string title;       // up to its first NUL
    std::string trackerName; // up to its first NUL
    int version = 0;         // major byte, minor byte
    std::uint32_t headerSize = 0;
    int songLength = 0;
    int restartPosition = 0;
    int channelCount = 0;
    int patternCount = 0;
    int instrumentCount = 0;
    int flags = 0;   // bit 0: linear periods
    int initialSpeed = 0;
    int initialTempo = 0;
    std::array<std::uint8_t, kOrderEntries> orders{};
};

struct PatternHeader {
    std::uint32_t headerLength = 0;   // not used: the packed rows follow the fields
    int packing = 0;
    int rows = 0;                     // as stored, even 0 or above 256
    int packedSize = 0;
};

struct EnvelopeNode {
    std::uint16_t x = 0;
    std::int16_t y = 0;
};

struct EnvelopeRecord {
    std::array<EnvelopeNode, kEnvelopePoints> points{};
    int pointCount = 0;   // as stored
    int sustainPoint = 0;
    int loopStart = 0;
    int loopEnd = 0;
    int flags = 0;        // bit 0 on, bit 1 sustain, bit 2 loop
};

struct InstrumentHeader {
    std::uint32_t size = 0;   // bytes from the record's start to what follows it
    std::string name;         // up to its first NUL, not yet cleaned
    int type = 0;
    int sampleCount = 0;      // as stored
    std::uint32_t sampleHeaderSize = 0;
    // The rest is read only when the instrument has samples: some writers
    // end an instrument without samples after the sample count.
    std::array<std::uint8_t, kKeys> keyMap{};   // sample of the instrument per key
    EnvelopeRecord volumeEnvelope;
    EnvelopeRecord panEnvelope;
    int vibratoType = 0;
    int vibratoSweep = 0;
    int vibratoDepth = 0;
    int vibratoRate = 0;
    int fadeout = 0;
};

struct SampleHeader {
    std::uint32_t length = 0;   // bytes
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    int volume = 0;
    int finetune = 0;       // signed
    int type = 0;           // bits 0..1 loop (1 forward, 2 ping-pong), bit 4 16-bit
    int pan = 0;
    int relativeNote = 0;   // signed
    int packing = 0;
    std::string name;       // up to its first NUL, not yet cleaned
};

// Each reads its record at the reader's position and leaves the reader
// after it; what the file lacks reads as 0.
FileHeader readFileHeader(Reader& r);
// Files before version 1.03 store the row count less one, in a byte.
PatternHeader readPatternHeader(Reader& r, int version);
InstrumentHeader readInstrumentHeader(Reader& r);
SampleHeader readSampleHeader(Reader& r);

}  // namespace trv::xm
