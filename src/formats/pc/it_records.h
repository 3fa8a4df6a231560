#pragma once
// The on-disk records of an Impulse Tracker module: the 192-byte file
// header, sample headers, instrument headers in the old (before
// compatibility version 2.00) and the new layout with its three envelopes,
// and the pattern header. Numbers are little-endian; file positions are
// absolute.

#include <array>
#include <cstdint>
#include <string>

#include "base/reader.h"

namespace trv::it {

inline constexpr int kChannelEntries = 64;
inline constexpr int kKeyboardEntries = 120;
inline constexpr int kEnvelopeNodes = 25;
inline constexpr std::size_t kFileHeaderBytes = 192;
inline constexpr std::size_t kSampleHeaderBytes = 80;
inline constexpr std::size_t kEnvelopeBytes = 82;
inline constexpr std::size_t kInstrumentHeaderBytes = 304 + 3 * kEnvelopeBytes;
inline constexpr std::size_t kOldInstrumentHeaderBytes = 554;
inline constexpr std::size_t kPatternHeaderBytes = 8;

using Signature = std::array<char, 4>;

struct FileHeader {
    Signature signature{};   // "IMPM"
    std::string title;       // up to its first NUL
    int orderCount = 0;
    int instrumentCount = 0;
    int sampleCount = 0;
    int patternCount = 0;
    int createdWith = 0;      // tracker nibble, major nibble, minor byte
    int compatibleWith = 0;   // the oldest version that reads the file
    int flags = 0;            // bit 0 stereo, bit 2 instruments, bit 3 linear slides, bit 4 old effects
    int special = 0;          // bit 0: a song message is attached
    int globalVolume = 0;
    int mixVolume = 0;
    int initialSpeed = 0;
    int initialTempo = 0;
    int panSeparation = 0;
    int messageLength = 0;
    std::uint32_t messageOffset = 0;
    std::array<std::uint8_t, kChannelEntries> channelPan{};      // bit 7 channel off; 100 surround
    std::array<std::uint8_t, kChannelEntries> channelVolume{};

    bool stereo() const { return flags & 1; }
    bool instrumentMode() const { return flags & 4; }
    bool linearSlides() const { return flags & 8; }
    bool oldEffects() const { return flags & 0x10; }
    bool hasMessage() const { return special & 1; }
    bool oldInstruments() const { return compatibleWith < 0x200; }
};

struct SampleHeader {
    Signature signature{};   // "IMPS"
    int globalVolume = 0;
    int flags = 0;    // see the accessors
    int volume = 0;
    std::string name;   // up to its first NUL, not yet cleaned
    int convert = 0;  // bit 0: signed data
    int defaultPan = 0;
    // Lengths and loop points count sample frames.
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t c5Speed = 0;
    std::uint32_t sustainStart = 0;
    std::uint32_t sustainEnd = 0;
    std::uint32_t dataOffset = 0;
    int vibratoSpeed = 0;
    int vibratoDepth = 0;
    int vibratoRate = 0;
    int vibratoType = 0;

    bool hasData() const { return flags & 1; }
    bool sixteenBit() const { return flags & 2; }
    bool compressed() const { return flags & 8; }
    bool loop() const { return flags & 0x10; }
    bool pingPong() const { return flags & 0x40; }
    bool signedData() const { return convert & 1; }
};

// One key of an instrument's keyboard: the note it plays and the sample
// (1-based, 0 none).
struct KeyboardEntry {
    std::uint8_t note = 0;
    std::uint8_t sample = 0;
};
using Keyboard = std::array<KeyboardEntry, kKeyboardEntries>;

struct EnvelopeNode {
    std::int8_t y = 0;
    std::uint16_t tick = 0;
};

struct EnvelopeRecord {
    int flags = 0;   // bit 0 on, bit 1 loop, bit 2 sustain loop; bit 7 of the pitch envelope: filter
    int nodeCount = 0;   // as stored
    int loopStart = 0;
    int loopEnd = 0;
    int sustainStart = 0;
    int sustainEnd = 0;
    std::array<EnvelopeNode, kEnvelopeNodes> nodes{};
};

struct InstrumentHeader {
    Signature signature{};   // "IMPI"
    int newNoteAction = 0;
    int duplicateCheckType = 0;
    int duplicateCheckAction = 0;
    int fadeout = 0;
    int pitchPanSeparation = 0;
    int pitchPanCenter = 0;
    int globalVolume = 0;   // 0..128
    int defaultPan = 0;     // bit 7: no default pan
    int randomVolume = 0;
    int randomPan = 0;
    int sampleCount = 0;    // as the tracker counted them; the keyboard tells
    std::string name;       // up to its first NUL, not yet cleaned
    int filterCutoff = 0;
    int filterResonance = 0;
    Keyboard keyboard{};
    EnvelopeRecord volumeEnvelope;
    EnvelopeRecord panEnvelope;
    EnvelopeRecord pitchEnvelope;
};

// A volume envelope node of the old layout; a tick of 0xFF ends the list.
struct OldEnvelopeNode {
    std::uint8_t tick = 0;
    std::uint8_t volume = 0;
};

struct OldInstrumentHeader {
    Signature signature{};   // "IMPI"
    int envelopeFlags = 0;   // bit 0 on, bit 1 loop, bit 2 sustain loop
    int loopStart = 0;
    int loopEnd = 0;
    int sustainStart = 0;
    int sustainEnd = 0;
    int fadeout = 0;
    int newNoteAction = 0;
    int duplicateNoteCheck = 0;
    int sampleCount = 0;
    std::string name;   // up to its first NUL, not yet cleaned
    Keyboard keyboard{};
    std::array<OldEnvelopeNode, kEnvelopeNodes> nodes{};
};

struct PatternHeader {
    int packedLength = 0;   // bytes of packed rows after the header
    int rows = 0;           // as stored
};

// Each reads its record at the reader's position and leaves the reader
// after it; what the file lacks reads as 0.
FileHeader readFileHeader(Reader& r);
SampleHeader readSampleHeader(Reader& r);
EnvelopeRecord readEnvelopeRecord(Reader& r);
InstrumentHeader readInstrumentHeader(Reader& r);
OldInstrumentHeader readOldInstrumentHeader(Reader& r);
PatternHeader readPatternHeader(Reader& r);

}  // namespace trv::it
