/*
 * Writes a big-endian MMD module front to back into one ByteWriter: header, song record, the
 * section tables of versions 2 and 3, blocks, instruments and the optional expansion record. A
 * target's offset is unknown until the writer reaches it, so room for it is written first and
 * patched in place later. Order therefore matters: a structure that holds offsets must exist
 * before what it points to. Offsets count from the start of the file, except waveform offsets,
 * which count from their instrument. mmdLayout reads finished bytes back along the same offsets.
 */
#include "support/mmd_writer.h"

#include <algorithm>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

constexpr std::size_t kHeaderBytes = 52;
// 63 records of 8 bytes fill bytes 0 to 503 of the song record, which puts the block count at 504
// and the song length at 506, the positions mmdLayout and writeSections rely on.
constexpr int kSlots = 63;

// Taken just before a structure is written, this is that structure's offset; taken after the last
// one, it is the file's length.
std::uint32_t offsetNow(const ByteWriter& w) { return static_cast<std::uint32_t>(w.size()); }

void writeSong(ByteWriter& w, const MmdSpec& spec) {
    for (int i = 0; i < kSlots; ++i) {
        // Slots past the given instruments are written as zeros, so the fields behind them keep
        // their fixed positions.
        const MmdInstrument* ins = i < static_cast<int>(spec.instruments.size()) ? &spec.instruments[static_cast<std::size_t>(i)] : nullptr;
        w.u16be(ins ? ins->loopStartWords : 0).u16be(ins ? ins->loopLengthWords : 0).u8(0).u8(0);
        w.u8(ins ? ins->volume : 0).u8(ins ? static_cast<unsigned>(ins->transpose) & 0xFF : 0);
    }
    w.u16be(static_cast<unsigned>(spec.blocks.size()));
    const int length = spec.songLength >= 0 ? spec.songLength : static_cast<int>(spec.orders.size());
    w.u16be(static_cast<unsigned>(length));
    // Versions 0 and 1: the play sequence; versions 2 and 3 put the offset
    // of the play-sequence table in its first four bytes (written later).
    for (int i = 0; i < 256; ++i)
        w.u8(spec.version <= 1 && i < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(i)] : 0);
    w.u16be(static_cast<unsigned>(spec.tempo));
    w.u8(static_cast<unsigned>(spec.transpose) & 0xFF).u8(static_cast<unsigned>(spec.flags)).u8(static_cast<unsigned>(spec.flags2));
    w.u8(static_cast<unsigned>(spec.ticksPerLine));
    for (int v : spec.channelVolumes) w.u8(static_cast<unsigned>(v));
    w.u8(64);   // master volume
    // Stored at byte 787, the last of the 788-byte song record. An explicit instrumentCount may
    // differ from the number of instruments written.
    const int count = spec.instrumentCount >= 0 ? spec.instrumentCount : static_cast<int>(spec.instruments.size());
    w.u8(static_cast<unsigned>(count));
}

void writeBlock(ByteWriter& w, const MmdSpec& spec, int b) {
    const MmdBlock& block = spec.blocks[static_cast<std::size_t>(b)];
    const int eventBytes = spec.version == 0 ? 3 : 4;
    if (spec.version == 0) {
        w.u8(static_cast<unsigned>(block.tracks)).u8(static_cast<unsigned>(block.lines - 1));
    } else {
        w.u16be(static_cast<unsigned>(block.tracks)).u16be(static_cast<unsigned>(block.lines - 1)).u32be(0);
    }
    // The zeroed event area is copied out, filled in by index and written back in its place, so
    // cells may come in any order. Of two cells at one position, the later one wins.
    const std::size_t start = w.size();
    w.fill(static_cast<std::size_t>(block.tracks) * static_cast<std::size_t>(block.lines) * eventBytes);
    Bytes events(w.bytes().begin() + static_cast<std::ptrdiff_t>(start), w.bytes().end());
    for (const MmdCell& c : spec.cells) {
        if (c.block != b || c.row >= block.lines || c.track >= block.tracks) continue;
        // Events run row by row: with 4 tracks and 3-byte events, row 2, track 1 starts at (2 * 4
        // + 1) * 3 = 27.
        const std::size_t at = (static_cast<std::size_t>(c.row) * block.tracks + c.track) * eventBytes;
        if (spec.version == 0) {
            // The instrument's six bits are split: bit 4 goes to bit 7 here, bit 5 to bit 6, and
            // the low four to the next byte. Note 0x19, instrument 0x35, command 0xC give D9 5C.
            events[at] = static_cast<std::uint8_t>((c.note & 0x3F) | ((c.instrument & 0x10) << 3) | ((c.instrument & 0x20) << 1));
            events[at + 1] = static_cast<std::uint8_t>(((c.instrument & 0x0F) << 4) | (c.command & 0x0F));
            events[at + 2] = static_cast<std::uint8_t>(c.param);
        } else {
            events[at] = static_cast<std::uint8_t>(c.note & 0x7F);
            events[at + 1] = static_cast<std::uint8_t>(c.instrument & 0x3F);
            events[at + 2] = static_cast<std::uint8_t>(c.command);
            events[at + 3] = static_cast<std::uint8_t>(c.param);
        }
    }
    w.truncate(start);
    w.raw(events);
}

void writeSequence(ByteWriter& w, const Bytes& sequence) {
    for (std::size_t i = 0; i < 128; ++i) w.u8(i < sequence.size() ? sequence[i] : 0);
}

// A sampled instrument is length, type and data. The other two kinds share a 534-byte head (22
// bytes of fields, two 128-byte sequences, 64 waveform offsets), with the waveforms behind it.
void writeInstrument(ByteWriter& w, const MmdInstrument& ins) {
    const std::size_t start = w.size();
    if (ins.type != -1 && ins.type != -2) {
        w.u32be(static_cast<std::uint32_t>(ins.data.size())).u16be(static_cast<unsigned>(ins.type) & 0xFFFF).raw(ins.data);
        return;
    }
    // A hybrid has one waveform, taken from data; its waveforms list is ignored.
    const auto waveforms = ins.type == -2 ? std::size_t{1} : ins.waveforms.size();
    const int count = ins.waveformCount >= 0 ? ins.waveformCount : static_cast<int>(waveforms);
    w.u32be(0).u16be(static_cast<unsigned>(ins.type) & 0xFFFF).u8(0).fill(3);
    w.u16be(0).u16be(0);
    w.u16be(static_cast<unsigned>(ins.volumeSequence.size())).u16be(static_cast<unsigned>(ins.waveformSequence.size()));
    w.u8(static_cast<unsigned>(ins.volumeSpeed)).u8(static_cast<unsigned>(ins.waveformSpeed));
    w.u16be(static_cast<unsigned>(count));
    writeSequence(w, ins.volumeSequence);
    writeSequence(w, ins.waveformSequence);
    const std::size_t table = w.size();
    // Room for 64 offsets, so an instrument may have at most 64 waveforms; unused entries stay 0.
    w.fill(4 * 64);
    for (std::size_t j = 0; j < waveforms; ++j) {
        w.put32be(table + 4 * j, static_cast<std::uint32_t>(w.size() - start));
        if (ins.type == -2) {
            w.u32be(static_cast<std::uint32_t>(ins.data.size())).u16be(0).raw(ins.data);
        } else {
            const Bytes& wave = ins.waveforms[j];
            // The length is stored in words: 32 bytes give 16.
            w.u16be(static_cast<unsigned>(wave.size() / 2)).raw(wave);
        }
    }
    // The length written as 0 above can be filled in now; it leaves out the 6 bytes of the length
    // and type fields themselves.
    w.put32be(start, static_cast<std::uint32_t>(w.size() - start - 6));
}

void writeExpansion(ByteWriter& w, const MmdSpec& spec, std::size_t headerAt) {
    const std::size_t at = w.size();
    w.put32be(headerAt, static_cast<std::uint32_t>(at));
    w.fill(64);
    const auto count = static_cast<unsigned>(spec.instruments.size());
    w.put32be(at + 4, offsetNow(w));
    w.put16be(at + 8, count);
    // At least 4 bytes, because the finetune below takes bytes 2 and 3 of each entry.
    const auto entry = static_cast<std::size_t>(std::max(spec.extEntryBytes, 4));
    w.put16be(at + 10, static_cast<unsigned>(entry));
    for (const MmdInstrument& ins : spec.instruments) {
        const std::size_t e = w.size();
        w.fill(entry);
        // Masked to one byte and stored big-endian, the value lands in byte 3: a finetune of -3
        // gives 00 FD.
        w.put16be(e + 2, static_cast<unsigned>(ins.finetune) & 0xFF);
        if (entry >= 6) w.put16be(e + 4, static_cast<unsigned>(ins.extFlags) & 0xFF);
        if (entry >= 18) {
            w.put32be(e + 10, ins.longLoopStart);
            w.put32be(e + 14, ins.longLoopLength);
        }
    }
    w.put32be(at + 20, offsetNow(w));
    w.put16be(at + 24, count);
    w.put16be(at + 26, 40);
    for (const MmdInstrument& ins : spec.instruments) w.text(ins.name, 40);
    w.put32be(at + 44, offsetNow(w));
    w.put32be(at + 48, static_cast<std::uint32_t>(spec.songName.size() + 1));
    w.text(spec.songName, spec.songName.size() + 1);
}

void writePlaySequence(ByteWriter& w, const MmdPlaySequence& sequence) {
    const std::size_t at = w.size();
    w.text("sequence", 32).fill(8).u16be(static_cast<unsigned>(sequence.entries.size()));
    for (int e : sequence.entries) w.u16be(static_cast<unsigned>(e));
    // Without commands the table offset at byte 32 stays 0.
    if (sequence.commands.empty()) return;
    w.put32be(at + 32, offsetNow(w));
    for (const MmdSequenceCommand& c : sequence.commands) {
        w.u16be(static_cast<unsigned>(c.entry)).u8(static_cast<unsigned>(c.command));
        // The byte after the command is the size of its extra data: 2 for a jump's target, 0
        // otherwise.
        if (c.command == 2) w.u8(2).u16be(static_cast<unsigned>(c.target));
        else w.u8(0);
    }
    w.fill(4);   // the end of the table
}

// Versions 2 and 3 keep, where the older play sequence was: the offsets of
// the play-sequence table (508), the section table (512) and the track
// volumes (516), the track count (520) and the play-sequence count (522);
// the song length (506) counts the sections.
void writeSections(ByteWriter& w, const MmdSpec& spec, std::size_t song) {
    std::vector<MmdPlaySequence> sequences = spec.playSequences;
    if (sequences.empty()) sequences.push_back({spec.orders, {}});
    const std::vector<int> sections = spec.sections.empty() ? std::vector<int>{0} : spec.sections;
    const std::uint32_t table = offsetNow(w);
    w.put32be(song + 508, table);
    w.fill(4 * sequences.size());
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        w.put32be(table + 4 * i, offsetNow(w));
        writePlaySequence(w, sequences[i]);
    }
    w.put32be(song + 512, offsetNow(w));
    // Replaces the length writeSong stored, so spec.songLength has no effect in these versions.
    w.put16be(song + 506, static_cast<unsigned>(sections.size()));
    for (int s : sections) w.u16be(static_cast<unsigned>(s));
    // The default volume table is as wide as the widest block.
    int tracks = 0;
    for (const MmdBlock& b : spec.blocks) tracks = std::max(tracks, b.tracks);
    const std::vector<int> volumes = spec.trackVolumes.empty() ? std::vector<int>(static_cast<std::size_t>(tracks), 64) : spec.trackVolumes;
    w.put32be(song + 516, offsetNow(w));
    w.put16be(song + 520, static_cast<unsigned>(volumes.size()));
    w.put16be(song + 522, static_cast<unsigned>(sequences.size()));
    for (int v : volumes) w.u8(static_cast<unsigned>(v));
    // An odd number of volumes would leave the block array at an odd offset.
    if (w.size() % 2) w.u8(0);
}

// Gives 0 when the four bytes don't all lie inside the buffer, so mmdLayout can be used on a cut
// module.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return at + 4 <= b.size() ? (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
                                    (std::uint32_t{b[at + 2]} << 8) | b[at + 3]
                              : 0;
}

}  // namespace

Bytes buildMmd(const MmdSpec& spec) {
    ByteWriter w;
    w.raw("MMD").u8(static_cast<unsigned>('0' + spec.version));
    w.fill(kHeaderBytes - 4);
    const std::size_t song = w.size();
    w.put32be(8, static_cast<std::uint32_t>(song));
    writeSong(w, spec);

    // Must follow writeSong, whose record it patches from byte 506 on.
    if (spec.version >= 2) writeSections(w, spec, song);

    w.put32be(16, offsetNow(w));
    const std::size_t blockArray = w.size();
    w.fill(4 * spec.blocks.size());
    for (std::size_t b = 0; b < spec.blocks.size(); ++b) {
        w.put32be(blockArray + 4 * b, offsetNow(w));
        writeBlock(w, spec, static_cast<int>(b));
    }

    w.put32be(24, offsetNow(w));
    const std::size_t instrumentArray = w.size();
    w.fill(4 * spec.instruments.size());
    for (std::size_t i = 0; i < spec.instruments.size(); ++i) {
        // The skipped slot keeps offset 0 in the array, and later instruments keep their index.
        if (spec.instruments[i].empty) continue;
        w.put32be(instrumentArray + 4 * i, offsetNow(w));
        writeInstrument(w, spec.instruments[i]);
    }

    if (spec.expansion) writeExpansion(w, spec, 32);
    // Has to come last, since it stores the whole file's length.
    w.put32be(4, offsetNow(w));
    return w.take();
}

MmdLayout mmdLayout(const Bytes& module) {
    MmdLayout l;
    l.song = be32(module, 8);
    l.blockArray = be32(module, 16);
    l.instrumentArray = be32(module, 24);
    l.expansion = be32(module, 32);
    const std::size_t blocks = l.song + 504 + 2 <= module.size() ? (std::size_t{module[l.song + 504]} << 8 | module[l.song + 505]) : 0;
    for (std::size_t b = 0; b < blocks; ++b) l.blocks.push_back(be32(module, l.blockArray + 4 * b));
    // The count is the stored one: if instrumentCount exceeds the instruments written, the extra
    // entries are read from whatever follows the array.
    const std::size_t instruments = l.song + 788 <= module.size() ? module[l.song + 787] : 0;
    for (std::size_t i = 0; i < instruments; ++i) l.instruments.push_back(be32(module, l.instrumentArray + 4 * i));
    return l;
}

}  // namespace trv::test
