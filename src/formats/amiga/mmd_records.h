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
    int songLength = 0;                                   // versions 0 and 1
    std::array<std::uint8_t, kPlaySequenceBytes> playSequence{};   // versions 0 and 1
    std::uint32_t playSequenceTableOffset = 0;            // versions 2 and 3: first 4 bytes of the above
    int defaultTempo = 0;
    int transpose = 0;
    int flags = 0;        // 0x20: compatible (Soundtracker-style) slides
    int flags2 = 0;       // 0x20: BPM mode; bits 0-4: beat length - 1
    int ticksPerLine = 0;
    std::array<std::uint8_t, kChannelVolumes> channelVolumes{};
    int instrumentCount = 0;

    bool compatibleSlides() const { return flags & 0x20; }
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

struct PlaySequenceHeader {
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
// A 32-bit offset from an offset array, nullopt outside the file.
std::optional<std::uint32_t> readOffset(Reader& file, std::uint64_t at);

}  // namespace trv::mmd
