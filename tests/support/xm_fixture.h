#pragma once
// Builds Fast Tracker II modules from a compact description, in either file
// layout (version 0x0104 and later: patterns first, each instrument followed
// by its sample data; 0x0103 and earlier: all instrument headers, patterns,
// then all sample data).
//
// Sample data is given as plain PCM and written delta-coded, as the format
// stores it. Every count the file states can be overridden, so damaged files
// are described the same way as good ones.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trv::test {

struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;     // raw volume-column byte
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;                               // 256 is written as 0 where it does not fit
    std::vector<XmCell> cells;                   // row-major, rows x channels; missing cells are empty
    std::optional<std::vector<std::uint8_t>> packed;   // raw packed data in place of `cells`
    std::optional<int> packedSize;               // stated packed size in place of the real one
    std::optional<int> storedRows;               // raw row field in place of `rows`

    // Sets one cell, growing the cell table as needed.
    XmPattern& set(int row, int channel, int channels, XmCell cell);
};

struct XmEnvelopePoint {
    std::uint16_t x = 0;
    std::int16_t y = 0;
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;         // at most 12 are written
    int type = 0;                                // bit 0 on, bit 1 sustain, bit 2 loop
    int sustain = 0;
    int loopStart = 0;
    int loopEnd = 0;
    std::optional<int> storedCount;              // stated point count in place of points.size()
};

struct XmSample {
    std::string name;
    std::vector<std::uint8_t> pcm;               // plain PCM; 16-bit as little-endian words
    bool bits16 = false;
    int loopType = 0;                            // 0 none, 1 forward, 2 ping-pong
    std::uint32_t loopStart = 0;                 // bytes
    std::uint32_t loopLength = 0;                // bytes
    int volume = 64;
    int finetune = 0;                            // signed
    int pan = 128;
    int relativeNote = 0;                        // signed
    std::optional<std::uint32_t> storedLength;   // stated length in place of pcm.size()

    static XmSample pcm8(std::vector<std::int8_t> values);
    static XmSample pcm16(std::vector<std::int16_t> values);
};

struct XmInstrument {
    std::string name;
    std::vector<std::uint8_t> keyMap = std::vector<std::uint8_t>(96, 0);   // sample per note
    XmEnvelope volume;
    XmEnvelope pan;
    int vibratoType = 0;
    int vibratoSweep = 0;
    int vibratoDepth = 0;
    int vibratoRate = 0;
    int fadeout = 0;
    std::vector<XmSample> samples;
    std::optional<int> storedSampleCount;        // stated in place of samples.size()
    std::optional<std::uint32_t> headerSize;     // default 263 with samples, 33 without (29 and up cut it)

    // One 8-bit sample looped forward over the whole of pcm: a held note.
    static XmInstrument looped(std::vector<std::uint8_t> pcm);
};

struct XmModule {
    std::string title = "fixture";
    std::string tracker = "FastTracker v2.00";
    int version = 0x0104;
    int channels = 4;
    int flags = 1;                               // bit 0: linear frequency table
    int speed = 6;
    int tempo = 125;
    int restart = 0;
    std::vector<std::uint8_t> orders{0};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    std::optional<int> storedSongLength;
    std::optional<int> storedPatternCount;
    std::optional<int> storedInstrumentCount;
};

// The complete file.
std::vector<std::uint8_t> buildXm(const XmModule& m);

// Packs one pattern's cells (the packed-event encoding, shortest form per cell).
std::vector<std::uint8_t> packXmCells(const std::vector<XmCell>& cells);

}  // namespace trv::test
