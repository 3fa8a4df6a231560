#pragma once
// Builds small Digitrakker (MDL) modules from tables, in either
// generation's layout, with the track byte code and both sample packings.

#include <cstdint>
#include <string>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

// Track byte code, operation by operation.
class MdlTrackCode {
public:
    MdlTrackCode& skip(int rows);                   // rows empty rows (1..64)
    MdlTrackCode& repeat(int rows);                 // the row before, rows more times (1..64)
    MdlTrackCode& copy(int row);                    // the Event of an earlier row (0..63)
    // A data row; fields of -1 are left out.
    struct Data {
        int note = -1, instrument = -1, volume = -1;
        int effects = -1;    // low nibble: first effect, high nibble: second
        int param1 = -1, param2 = -1;
    };
    MdlTrackCode& data(const Data& d);
    MdlTrackCode& raw(std::uint8_t b);
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

struct MdlPattern {
    int lastRow = 63;                 // later layout
    std::string name;
    std::vector<int> tracks;          // later: one entry each; earlier: up to 32
};

struct MdlInstrumentSample {
    int sampleNumber = 1;
    int lastKey = 119;  // the highest key (note - 1) the sample plays
    int volume = 255;
    int volumeEnvelope = 0x40;        // bits 0..5 index, bit 6 use the volume, bit 7 on
    int pan = 64;
    int panEnvelope = 0;              // bits 0..5 index, bit 6 use the pan, bit 7 on
    int fadeout = 0;
    int vibratoRate = 0, vibratoDepth = 0, vibratoSweep = 0, vibratoWaveform = 0;
};

struct MdlInstrument {
    int number = 1;
    std::string name;
    std::vector<MdlInstrumentSample> samples;
};

struct MdlSample {
    int number = 1;
    std::string name;
    std::uint32_t rate = 8363;
    Bytes data;                       // decoded sample bytes (16-bit: little-endian pairs)
    std::uint32_t loopStart = 0, loopLength = 0;
    int volume = 255;                 // earlier layout
    int flags = 0;                    // bit 0 16-bit, bit 1 bidi, bits 2..3 packing
    std::int64_t length = -1;         // stored length; -1: the data's
};

struct MdlEnvelope {
    int number = 0;
    std::vector<std::pair<int, int>> points;   // (time step, value), up to 15
    int sustain = 0;                  // byte 31
    int loop = 0;                     // byte 32
};

// A chunk written as given, for the chunk list.
struct MdlChunk {
    std::string id;
    Bytes data;
};

struct MdlSpec {
    int version = 0x11;
    std::string title = "mdl fixture";
    std::string composer = "composer";
    std::vector<std::uint8_t> orders{0};
    int restart = 0, speed = 6, tempo = 125;
    std::vector<std::uint8_t> channelSettings{0x20, 0x60, 0x40, 0x00};   // then 0x80 (unused)
    std::vector<MdlPattern> patterns{MdlPattern{}};
    std::vector<MdlTrackCode> tracks;   // tracks 1..n
    std::vector<MdlInstrument> instruments;   // later layout
    std::vector<MdlSample> samples;
    std::vector<MdlEnvelope> volumeEnvelopes, panEnvelopes;
    // Chunks in file order; "XX" stands for `extra`, in turn.
    std::vector<std::string> order{"IN", "PA", "TR", "II", "VE", "PE", "IS", "SA"};
    std::vector<MdlChunk> extra;
};

Bytes buildMdl(const MdlSpec& spec);

// The two sample packings: 8-bit bytes, or 16-bit values given as
// little-endian byte pairs.
Bytes packMdl8(const Bytes& samples);
Bytes packMdl16(const Bytes& samples);

}  // namespace trv::test
