#pragma once
// The records inside the chunks of a Digitrakker module: song information,
// the patterns of both generations, the instruments and their sample
// records, the sample information of both generations and the envelope
// records. Numbers are little-endian; volumes run from 0 to 255.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/reader.h"

namespace trv::mdl {

inline constexpr std::string_view kSignature = "DMDL";
inline constexpr int kLaterLayoutVersion = 0x10;   // "II" chunk, later "PA" and "IS" layouts
inline constexpr int kChannelSettings = 32;
inline constexpr int kEarlierPatternTracks = 32;
inline constexpr std::size_t kInfoFixedBytes = 91;   // up to the orders
inline constexpr std::size_t kLaterPatternHeadBytes = 18;   // before the track numbers
inline constexpr std::size_t kInstrumentHeadBytes = 34;     // before the sample records
inline constexpr std::size_t kInstrumentSampleBytes = 14;
inline constexpr std::size_t kLaterSampleInfoBytes = 59;
inline constexpr std::size_t kEarlierSampleInfoBytes = 57;
inline constexpr int kEnvelopeSteps = 15;
inline constexpr std::size_t kEnvelopeBytes = 33;

// Channel settings byte: bit 7 ends the channel list, bits 0..6 the pan.
inline constexpr int kChannelUnused = 0x80;

struct InfoRecord {
    std::string songName;   // 32 bytes, up to the first NUL
    std::string composer;   // 20 bytes, up to the first NUL
    int songLength = 0;
    int restartPosition = 0;
    int speed = 0;
    int tempo = 0;
    std::array<std::uint8_t, kChannelSettings> channelSettings{};
    std::vector<std::uint8_t> orders;   // as many as the song length, up to 256
};

struct LaterPattern {
    int lastRow = 0;
    std::string name;          // 16 bytes
    std::vector<int> tracks;   // one per stored entry, from channel 0
};

struct EarlierPattern {
    std::array<int, kEarlierPatternTracks> tracks{};
};

// One sample of an instrument ("II").
struct InstrumentSample {
    int sampleNumber = 0;
    int lastKey = 0;          // the highest key (note - 1) the sample plays, above the previous sample's
    int volume = 0;           // 0..255
    int volumeEnvelope = 0;   // bits 0..5 index, bit 6 use the volume, bit 7 envelope on
    int pan = 0;              // 0..127
    int panEnvelope = 0;      // bits 0..5 index, bit 6 use the pan, bit 7 envelope on
    int fadeout = 0;
    int vibratoRate = 0;
    int vibratoDepth = 0;
    int vibratoSweep = 0;
    int vibratoWaveform = 0;
};

struct InstrumentRecord {
    int number = 0;
    std::string name;   // 32 bytes, up to the first NUL, not yet cleaned
    std::vector<InstrumentSample> samples;
};

// Sample information ("IS"); the earlier layout stores a 16-bit rate and
// a volume.
struct SampleInfo {
    int number = 0;
    std::string name;   // 32 bytes, up to the first NUL, not yet cleaned
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;   // 0: no loop
    int volume = 0;                 // earlier layout only
    int flags = 0;                  // bit 0 16-bit, bit 1 bidirectional, bits 2..3 packing
};

// Sample packing, bits 2..3 of the sample flags.
enum class Packing { Raw = 0, Packed8 = 1, Packed16 = 2, NoData = 3 };
inline Packing packingOf(int flags) { return static_cast<Packing>((flags >> 2) & 3); }

struct EnvelopeRecord {
    int number = 0;   // not used: envelopes go by their position in the chunk
    std::array<std::uint8_t, kEnvelopeSteps> steps{};    // time from the previous point; 0 ends the points
    std::array<std::uint8_t, kEnvelopeSteps> values{};
    int sustain = 0;   // bits 0..3 sustain point, bit 4 sustain on, bit 5 loop on
    int loop = 0;      // bits 0..3 loop start, bits 4..7 loop end
};

// Each reads its record at the reader's position and leaves the reader
// after it; what the chunk lacks reads as 0.
InfoRecord readInfoRecord(Reader& r);
LaterPattern readLaterPattern(Reader& r);
EarlierPattern readEarlierPattern(Reader& r);
InstrumentRecord readInstrumentRecord(Reader& r);
SampleInfo readLaterSampleInfo(Reader& r);
SampleInfo readEarlierSampleInfo(Reader& r);
EnvelopeRecord readEnvelopeRecord(Reader& r);

}  // namespace trv::mdl
