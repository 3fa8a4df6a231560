#pragma once
// The on-disk records of an OctaMED (MMD0 to MMD3) module. Every number is
// big-endian; every structure is found through a 32-bit offset from the
// start of the file, so each reader takes the absolute offset and answers
// nullopt when the record does not lie wholly within the file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reader.h"
#include "formats/common/file_range.h"

namespace trv::mmd {

inline constexpr int kInstrumentSlots = 63;      // instrument settings in the song record
inline constexpr int kChannelVolumes = 16;       // versions 0 and 1
inline constexpr int kPlaySequenceBytes = 256;   // versions 0 and 1
inline constexpr int kSequenceBytes = 128;       // each synth sequence table
inline constexpr int kWaveformSlots = 64;
inline constexpr std::size_t kFileHeaderBytes = 36;
inline constexpr std::size_t kSongBytes = 788;
inline constexpr std::size_t kInstrumentHeaderBytes = 6;
inline constexpr std::size_t kSynthHeaderBytes = 278 + 4 * kWaveformSlots;
inline constexpr std::size_t kExpansionBytes = 48;
inline constexpr std::size_t kPlaySequenceHeaderBytes = 42;
inline constexpr std::size_t kInstrumentNameBytes = 40;
// An instrument-extension entry grew with OctaMED's versions: the finetune
// (byte 3), then the flags (byte 5), then loops counted in bytes (10 to 17).
inline constexpr int kExtFinetuneBytes = 4;
inline constexpr int kExtFlagsBytes = 6;
inline constexpr int kExtLongLoopBytes = 18;

// Instrument types.
inline constexpr int kHybrid = -2;
inline constexpr int kSynthetic = -1;
inline constexpr int kSampled = 0;

struct FileHeader {
    std::array<char, 4> id{};        // "MMD" and the version digit
    std::uint32_t moduleLength = 0;  // not used
    std::uint32_t songOffset = 0;
    std::uint32_t blockArrayOffset = 0;
    std::uint32_t instrumentArrayOffset = 0;
    std::uint32_t expansionOffset = 0;   // 0: none

    // The version 0..3, or -1 when the id is not an OctaMED one.
    int version() const;
};

struct InstrumentSettings {
    int loopStartWords = 0;
    int loopLengthWords = 0;
    int volume = 0;      // 0..64
    int transpose = 0;   // semitones
};

struct SongRecord {
    std::array<InstrumentSettings, kInstrumentSlots> instruments{};
    int blockCount = 0;
    int songLength = 0;                                   // versions 0 and 1; versions 2 and 3: the section count
    std::array<std::uint8_t, kPlaySequenceBytes> playSequence{};   // versions 0 and 1
    // Versions 2 and 3 keep a song of sections in the bytes of the above: the
    // section table names, for each section, the play sequence it plays.
    std::uint32_t playSequenceTableOffset = 0;            // 32-bit offsets of the play sequences
    std::uint32_t sectionTableOffset = 0;                 // 16-bit play-sequence numbers; 0: none
    int playSequenceCount = 0;
    int defaultTempo = 0;
    int transpose = 0;
    int flags = 0;        // 0x20: compatible (Soundtracker-style) slides
    int flags2 = 0;       // 0x20: BPM mode; bits 0-4: beat length - 1
    int ticksPerLine = 0;
    std::array<std::uint8_t, kChannelVolumes> channelVolumes{};   // versions 0 and 1
    std::uint32_t trackVolumesOffset = 0;   // versions 2 and 3: one volume byte per track; 0: none
    int trackVolumeCount = 0;               // versions 2 and 3
    int instrumentCount = 0;

    bool compatibleSlides() const { return flags & 0x20; }
    // Volume commands are written in hexadecimal (00-40) rather than in
    // decimal digits (00-64).
    bool hexVolumes() const { return flags & 0x10; }
    bool bpmMode() const { return flags2 & 0x20; }
    int beatLength() const { return (flags2 & 0x1F) + 1; }
};

struct BlockHeader {
    int tracks = 0;
    int lines = 0;             // rows - 1
    std::uint64_t eventsOffset = 0;
    int eventBytes = 0;        // 3 in version 0, 4 later
};

struct InstrumentHeader {
    std::uint32_t length = 0;
    int type = 0;              // signed 16-bit
};

struct SynthHeader {
    int volumeSequenceLength = 0;
    int waveformSequenceLength = 0;
    int volumeSpeed = 0;
    int waveformSpeed = 0;
    int waveformCount = 0;
    std::array<std::uint8_t, kSequenceBytes> volumeSequence{};
    std::array<std::uint8_t, kSequenceBytes> waveformSequence{};
    std::array<std::uint32_t, kWaveformSlots> waveformOffsets{};   // from the instrument start
};

struct Expansion {
    std::uint32_t instrumentExtOffset = 0;
    int instrumentExtCount = 0;
    int instrumentExtSize = 0;
    std::uint32_t instrumentInfoOffset = 0;
    int instrumentInfoSize = 0;
    std::uint32_t songNameOffset = 0;
};

// The fields of an instrument-extension entry that its size holds.
struct InstrumentExt {
    int finetune = 0;                     // signed, -8..7
    std::optional<int> flags;             // 0x01: looped, 0x08: ping-pong loop
    std::uint32_t longLoopStart = 0;      // bytes, with the flags' entry size 18 and above
    std::uint32_t longLoopLength = 0;
    bool hasLongLoop = false;
};

struct PlaySequenceHeader {
    std::uint32_t commandTableOffset = 0;   // the sequence's stop and jump commands; 0: none
    int length = 0;
    std::uint64_t entriesOffset = 0;
};

std::optional<FileHeader> readFileHeader(Reader& file);
std::optional<SongRecord> readSongRecord(Reader& file, std::uint64_t offset);
std::optional<BlockHeader> readBlockHeader(Reader& file, std::uint64_t offset, int version);
std::optional<InstrumentHeader> readInstrumentHeader(Reader& file, std::uint64_t offset);
std::optional<SynthHeader> readSynthHeader(Reader& file, std::uint64_t offset);
std::optional<Expansion> readExpansion(Reader& file, std::uint64_t offset);
std::optional<PlaySequenceHeader> readPlaySequenceHeader(Reader& file, std::uint64_t offset);
// Entry `slot` of the instrument-extension table; nullopt when the table has
// no such entry, its entries are too short for a finetune, or it lies
// outside the file.
std::optional<InstrumentExt> readInstrumentExt(Reader& file, const Expansion& expansion, int slot);
// A 32-bit offset from an offset array, nullopt outside the file.
std::optional<std::uint32_t> readOffset(Reader& file, std::uint64_t at);
// A 16-bit entry of a table (sections, play-sequence entries), nullopt outside the file.
std::optional<int> readWord(Reader& file, std::uint64_t at);

}  // namespace trv::mmd
