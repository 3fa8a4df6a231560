/*
 * Decodes the big-endian structures of an OctaMED file into plain records, one function per
 * structure. Each function first checks that the whole fixed-size part lies in the file, then
 * seeks and reads the fields in stored order, and returns nullopt instead of a partly filled
 * record. Offsets found inside a structure are handed on unchecked, so whoever follows one has to
 * check it again. All functions move the one read position of the Reader they share, so a caller
 * must not count on it staying put between calls.
 */
#include "formats/amiga/mmd_records.h"

namespace trv::mmd {

// "MMD2" gives 2. The loader takes a negative result as a sign that the file belongs to another
// format.
int FileHeader::version() const {
    if (id[0] != 'M' || id[1] != 'M' || id[2] != 'D') return -1;
    return id[3] >= '0' && id[3] <= '3' ? id[3] - '0' : -1;
}

std::optional<FileHeader> readFileHeader(Reader& file) {
    if (!fits(file, 0, kFileHeaderBytes)) return std::nullopt;
    FileHeader h;
    file.seek(0);
    file.read(h.id.data(), h.id.size());
    h.moduleLength = file.u32be();
    h.songOffset = file.u32be();
    // The fields wanted here are every second longword: the song at byte 8, the blocks at 16, the
    // instruments at 24 and the expansion at 32. Each skip steps over the one between.
    file.skip(4);
    h.blockArrayOffset = file.u32be();
    file.skip(4);
    h.instrumentArrayOffset = file.u32be();
    file.skip(4);
    h.expansionOffset = file.u32be();
    return h;
}

std::optional<SongRecord> readSongRecord(Reader& file, std::uint64_t offset) {
    if (!fits(file, offset, kSongBytes)) return std::nullopt;
    SongRecord s;
    file.seek(offset);
    for (InstrumentSettings& ins : s.instruments) {
        ins.loopStartWords = file.u16be();
        ins.loopLengthWords = file.u16be();
        // Keeps each slot's settings at 8 bytes; without it all later slots and the fields after
        // them would be read out of step.
        file.skip(2);
        ins.volume = file.u8();
        ins.transpose = file.s8();
    }
    s.blockCount = file.u16be();
    s.songLength = file.u16be();
    file.read(s.playSequence.data(), s.playSequence.size());
    // Versions 2 and 3 keep pointers and counts where the older play sequence was.
    const auto u32At = [&](std::size_t i) {
        // The first byte is widened to 32 unsigned bits before the shift, so a value of 0x80 or
        // more does not land in an int's sign bit.
        return (std::uint32_t{s.playSequence[i]} << 24) | (std::uint32_t{s.playSequence[i + 1]} << 16) |
               (std::uint32_t{s.playSequence[i + 2]} << 8) | s.playSequence[i + 3];
    };
    // These are filled in for every version, but in versions 0 and 1 the same bytes are block
    // numbers. Check the version before using them.
    s.playSequenceTableOffset = u32At(0);
    s.sectionTableOffset = u32At(4);
    s.trackVolumesOffset = u32At(8);
    s.trackVolumeCount = (s.playSequence[12] << 8) | s.playSequence[13];
    s.playSequenceCount = (s.playSequence[14] << 8) | s.playSequence[15];
    s.defaultTempo = file.u16be();
    s.transpose = file.s8();
    s.flags = file.u8();
    s.flags2 = file.u8();
    s.ticksPerLine = file.u8();
    file.read(s.channelVolumes.data(), s.channelVolumes.size());
    file.skip(1);   // master volume
    s.instrumentCount = file.u8();
    return s;
}

std::optional<BlockHeader> readBlockHeader(Reader& file, std::uint64_t offset, int version) {
    BlockHeader b;
    const std::uint64_t headerBytes = version == 0 ? 2 : 8;
    if (!fits(file, offset, headerBytes)) return std::nullopt;
    file.seek(offset);
    if (version == 0) {
        b.tracks = file.u8();
        // Holds the number of lines less one: a stored 63 means 64 lines, and the callers add the
        // one.
        b.lines = file.u8();
        b.eventBytes = 3;
    } else {
        b.tracks = file.u16be();
        b.lines = file.u16be();
        file.skip(4);   // block info offset
        b.eventBytes = 4;
    }
    // The events follow the header directly, at 2 bytes past the block's start in version 0 and at
    // 8 in the others. Only the header has been checked here.
    b.eventsOffset = offset + headerBytes;
    return b;
}

std::optional<InstrumentHeader> readInstrumentHeader(Reader& file, std::uint64_t offset) {
    if (!fits(file, offset, kInstrumentHeaderBytes)) return std::nullopt;
    InstrumentHeader h;
    file.seek(offset);
    h.length = file.u32be();
    // Read as signed because synthetic and hybrid types are negative: 0xFFFE has to come out as
    // -2.
    h.type = file.s16be();
    return h;
}

std::optional<SynthHeader> readSynthHeader(Reader& file, std::uint64_t offset) {
    if (!fits(file, offset, kSynthHeaderBytes)) return std::nullopt;
    SynthHeader h;
    file.seek(offset + 14);   // length, type, decay and the two words after them are not used
    h.volumeSequenceLength = file.u16be();
    h.waveformSequenceLength = file.u16be();
    h.volumeSpeed = file.u8();
    h.waveformSpeed = file.u8();
    // Passed on as stored, even when it is larger than the offset table below; planInstrument
    // limits it.
    h.waveformCount = file.u16be();
    file.read(h.volumeSequence.data(), h.volumeSequence.size());
    file.read(h.waveformSequence.data(), h.waveformSequence.size());
    for (std::uint32_t& w : h.waveformOffsets) w = file.u32be();
    return h;
}

// The caller treats nullopt as a module without expansion data, not as damage.
std::optional<Expansion> readExpansion(Reader& file, std::uint64_t offset) {
    if (!fits(file, offset, kExpansionBytes)) return std::nullopt;
    Expansion e;
    file.seek(offset + 4);
    e.instrumentExtOffset = file.u32be();
    e.instrumentExtCount = file.u16be();
    e.instrumentExtSize = file.u16be();
    file.skip(8);   // annotation text and its length
    e.instrumentInfoOffset = file.u32be();
    file.skip(2);   // info entry count (the names are read by entry size alone)
    e.instrumentInfoSize = file.u16be();
    file.skip(16);
    e.songNameOffset = file.u32be();
    return e;
}

std::optional<PlaySequenceHeader> readPlaySequenceHeader(Reader& file, std::uint64_t offset) {
    if (!fits(file, offset, kPlaySequenceHeaderBytes)) return std::nullopt;
    PlaySequenceHeader p;
    file.seek(offset + 32);   // after the name
    p.commandTableOffset = file.u32be();
    file.skip(4);
    p.length = file.u16be();
    // The entries start right behind this header; whether all of them fit in the file is not
    // checked here.
    p.entriesOffset = offset + kPlaySequenceHeaderBytes;
    return p;
}

std::optional<InstrumentExt> readInstrumentExt(Reader& file, const Expansion& expansion, int slot) {
    const int size = expansion.instrumentExtSize;
    // The entry size comes from the file and differs between modules. An entry too short for the
    // finetune is treated as absent.
    if (slot < 0 || slot >= expansion.instrumentExtCount || size < kExtFinetuneBytes) return std::nullopt;
    const std::uint64_t at = expansion.instrumentExtOffset + static_cast<std::uint64_t>(slot) * static_cast<std::uint64_t>(size);
    // Each field is read only when it lies in the file.
    const auto holds = [&](int bytes) { return size >= bytes && fits(file, at, static_cast<std::uint64_t>(bytes)); };
    if (!holds(kExtFinetuneBytes)) return std::nullopt;
    InstrumentExt e;
    e.finetune = static_cast<std::int8_t>(file.at(at + 3));
    if (holds(kExtFlagsBytes)) e.flags = file.at(at + 5);
    if (holds(kExtLongLoopBytes)) {
        file.seek(at + 10);
        e.longLoopStart = file.u32be();
        e.longLoopLength = file.u32be();
        e.hasLongLoop = true;
    }
    return e;
}

// nullopt means the entry itself lies outside the file. A stored 0 is returned as a value, and its
// meaning is left to the caller.
std::optional<std::uint32_t> readOffset(Reader& file, std::uint64_t at) {
    if (!fits(file, at, 4)) return std::nullopt;
    file.seek(at);
    return file.u32be();
}

std::optional<int> readWord(Reader& file, std::uint64_t at) {
    if (!fits(file, at, 2)) return std::nullopt;
    file.seek(at);
    return file.u16be();
}

}  // namespace trv::mmd
