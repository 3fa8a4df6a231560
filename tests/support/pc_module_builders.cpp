/*
 * Turns a spec, a table of orders, cells and samples, into the bytes of a small module in one of
 * six PC tracker formats. Each builder writes its format front to back into its own ByteWriter and
 * returns the finished bytes, so the builders share no state and can run in any order. Where a
 * field depends on something placed later, as in STM and STX, the builder first writes a
 * placeholder and patches it once the position is known. Cells are looked up by pattern or track
 * number, so their order in the spec seldom matters. Coordinates are mostly used as given: the
 * spec must keep them in range.
 */
#include "support/pc_module_builders.h"

#include <algorithm>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// Flipping the top bit is the same as adding 128 to a signed byte: -100 (0x9C) becomes 28 (0x1C),
// and 100 (0x64) becomes 228 (0xE4).
Bytes toUnsigned(const Bytes& data) {
    Bytes out(data);
    for (auto& b : out) b ^= 0x80;
    return out;
}

// Paragraph fields hold w.size() / 16, which would drop a remainder, so this has to run before
// such a position is taken. At a multiple of 16 it adds nothing.
void padToParagraph(ByteWriter& w) {
    while (w.size() % 16 != 0) w.u8(0);
}

}  // namespace

// With an odd period the low half gets the extra byte: period 5 gives two high and three low. The
// negative half is stored in two's complement, so -100 becomes 0x9C.
Bytes squareWave(int period, int cycles, int amplitude) {
    Bytes out;
    for (int c = 0; c < cycles; ++c)
        for (int i = 0; i < period; ++i)
            out.push_back(static_cast<std::uint8_t>(i < period / 2 ? amplitude : -amplitude));
    return out;
}

// ---- STM ----
StmSample stmSample(const std::string& name, int length, int loopStart, int loopEnd, int volume, int rate) {
    // The length field of the sample keeps its default of -1, so the builders store the size of
    // the data. The length given here must not be negative, as it is cast to an unsigned size.
    StmSample s;
    s.name = name;
    s.data.assign(static_cast<std::size_t>(length), 0x11);
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.volume = volume;
    s.rate = rate;
    return s;
}

Bytes buildStm(const StmSpec& spec) {
    ByteWriter w;
    // The tag field is 8 bytes wide: a longer tag is cut and a shorter one filled up. The min
    // keeps the unsigned subtraction from wrapping when the tag is longer than 8.
    w.text(spec.title, 20).raw(spec.tag.substr(0, 8)).fill(8 - std::min<std::size_t>(8, spec.tag.size()));
    w.u8(0x1A).u8(static_cast<unsigned>(spec.fileType)).u8(static_cast<unsigned>(spec.versionMajor));
    w.u8(static_cast<unsigned>(spec.versionMinor)).u8(static_cast<unsigned>(spec.tempo));
    w.u8(static_cast<unsigned>(spec.patterns)).u8(64).fill(13);
    for (int i = 0; i < 31; ++i) {
        // The table has 31 records whatever the spec holds. The unused ones come from a default
        // StmSample: no name, length 0, and a data paragraph that stays 0 because the loop at the
        // end only patches samples that exist.
        const StmSample s = i < static_cast<int>(spec.samples.size()) ? spec.samples[static_cast<std::size_t>(i)] : StmSample{};
        // A length of 0 or more goes into the record in place of the real size, so a fixture can
        // declare more or less than it holds. The data itself is still written whole.
        const int length = s.length >= 0 ? s.length : static_cast<int>(s.data.size());
        w.text(s.name, 12).u8(0).u8(0).u16le(0);   // where the data starts: filled in below
        w.u16le(static_cast<unsigned>(length)).u16le(static_cast<unsigned>(s.loopStart)).u16le(static_cast<unsigned>(s.loopEnd));
        w.u8(static_cast<unsigned>(s.volume)).u8(0).u16le(static_cast<unsigned>(s.rate)).fill(6);
    }
    for (int o = 0; o < 128; ++o) w.u8(o < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(o)] : 99);
    for (int p = 0; p < spec.patterns; ++p) {
        if (auto raw = spec.rawPatterns.find(p); raw != spec.rawPatterns.end()) {
            // Written as it is, whatever its size. The padding before each sample keeps the
            // paragraph numbers right even if these bytes do not end on a multiple of 16.
            w.raw(raw->second);
            continue;
        }
        // 64 rows of 4 channels of 4 bytes. The vector starts as zeros, so the parameter byte of
        // an empty cell needs no setting.
        Bytes pat(1024);
        for (int e = 0; e < 256; ++e) {
            pat[static_cast<std::size_t>(e * 4)] = 0xFF;
            pat[static_cast<std::size_t>(e * 4 + 1)] = 0x01;   // volume 65: none
            pat[static_cast<std::size_t>(e * 4 + 2)] = 0x80;
        }
        for (const StmCell& c : spec.cells) {
            if (c.pattern != p) continue;
            // Row 2, channel 1 is at (2 * 4 + 1) * 4 = 36. Rows must be 0..63 and channels 0..3; a
            // later cell for the same place replaces an earlier one.
            const auto at = static_cast<std::size_t>((c.row * 4 + c.channel) * 4);
            pat[at] = static_cast<std::uint8_t>(c.note);
            // The volume is split over two bytes: its low 3 bits sit under the instrument, the
            // rest in the high nibble above the command. Volume 65 gives 65 & 7 = 1 here and (65
            // >> 3) << 4 = 0x80 in the next byte, the same as the empty cell above.
            pat[at + 1] = static_cast<std::uint8_t>((c.instrument << 3) | (c.volume & 7));
            pat[at + 2] = static_cast<std::uint8_t>(((c.volume >> 3) << 4) | (c.command & 0x0F));
            pat[at + 3] = static_cast<std::uint8_t>(c.param);
        }
        w.raw(pat);
    }
    // Each sample starts on a paragraph, which its record names.
    for (std::size_t i = 0; i < spec.samples.size() && i < 31; ++i) {
        padToParagraph(w);
        // The header takes 48 bytes and each record 32, with the paragraph word at offset 14, so
        // the first sample's word is at 62 and the second's at 94. With one pattern made from
        // cells, the first sample starts at 48 + 31 * 32 + 128 + 1024 = 2192, paragraph 137. A
        // change to the header or record layout must change this sum too.
        w.put16le(48 + 32 * i + 14, static_cast<unsigned>(w.size() / 16));
        w.raw(spec.samples[i].data);
    }
    return w.take();
}

// ---- STX ----
Bytes buildStx(const StxSpec& spec) {
    constexpr unsigned kPatternSize = 0x400;
    const int instruments = static_cast<int>(spec.samples.size());
    ByteWriter w;
    w.text(spec.title, 20).raw(spec.tag.substr(0, 8)).fill(8 - std::min<std::size_t>(8, spec.tag.size()));
    w.u16le(kPatternSize).u16le(0);
    // Remembers where the three table words are, since the tables are only placed after the header
    // is complete.
    const std::size_t tablesAt = w.size();
    w.u16le(0).u16le(0).u16le(0);   // pattern, instrument, channel table paragraphs
    // Global volume 64; the word after the tempo is 1 in STMIK's files.
    w.fill(4).u8(64).u8(static_cast<unsigned>(spec.tempo)).u32le(1);
    w.u16le(static_cast<unsigned>(spec.patterns)).u16le(static_cast<unsigned>(instruments));
    w.u16le(static_cast<unsigned>(spec.orders.size())).fill(6).raw("SCRM");

    padToParagraph(w);
    w.put16le(tablesAt, static_cast<unsigned>(w.size() / 16));
    const std::size_t patternTable = w.size();
    // Reserves one word per pattern; each is patched when its pattern is written. The instrument
    // table below works the same way.
    w.fill(2 * static_cast<std::size_t>(spec.patterns));
    padToParagraph(w);
    w.put16le(tablesAt + 2, static_cast<unsigned>(w.size() / 16));
    const std::size_t instrumentTable = w.size();
    w.fill(2 * static_cast<std::size_t>(instruments));
    padToParagraph(w);
    w.put16le(tablesAt + 4, static_cast<unsigned>(w.size() / 16));
    w.fill(32);   // channel table
    // An order entry takes 5 bytes, the order number and 4 of filler. The list is not padded to a
    // fixed length: the header holds its count.
    for (std::uint8_t o : spec.orders) w.u8(o).fill(4);

    std::vector<std::size_t> records;
    for (int i = 0; i < instruments; ++i) {
        padToParagraph(w);
        w.put16le(instrumentTable + 2 * static_cast<std::size_t>(i), static_cast<unsigned>(w.size() / 16));
        // Kept so that the last loop can patch the data's paragraph into this record.
        records.push_back(w.size());
        const StmSample& s = spec.samples[static_cast<std::size_t>(i)];
        const int length = s.length >= 0 ? s.length : static_cast<int>(s.data.size());
        // Both 0 and 0xFFFF as loop end mean no loop, so a default StmSample comes out unlooped.
        // The flag byte carries this; the loop end is still stored unchanged.
        const bool looped = s.loopEnd != 0 && s.loopEnd != 0xFFFF;
        w.u8(1).text("", 12).fill(3);   // the data's paragraph: filled in below
        w.u32le(static_cast<std::uint32_t>(length)).u32le(static_cast<std::uint32_t>(s.loopStart));
        w.u32le(static_cast<std::uint32_t>(s.loopEnd));
        w.u8(static_cast<unsigned>(s.volume)).fill(2).u8(looped ? 1 : 0);
        w.u32le(static_cast<std::uint32_t>(s.rate)).fill(12);
        w.text(s.name, 28).raw("SCRS");
    }
    for (int p = 0; p < spec.patterns; ++p) {
        padToParagraph(w);
        w.put16le(patternTable + 2 * static_cast<std::size_t>(p), static_cast<unsigned>(w.size() / 16));
        // The word is kPatternSize, as in the header, whatever number of bytes the rows take.
        if (spec.version10) w.u16le(kPatternSize);
        // Going row by row puts the cells in row order however the spec lists them; cells of one
        // row keep their order in the spec.
        for (int row = 0; row < 64; ++row) {
            for (const StxCell& c : spec.cells) {
                if (c.pattern != p || c.row != row) continue;
                // The top three bits tell which fields follow, the low five hold the channel,
                // which must stay below 32. A note and a command on channel 2 give 0x20 | 0x80 | 2
                // = 0xA2, then note, instrument, command, parameter. A cell on channel 0 needs at
                // least one field, or its byte would be 0, the end of a row.
                const unsigned what = (c.note >= 0 ? 0x20 : 0) | (c.volume >= 0 ? 0x40 : 0) | (c.command >= 0 ? 0x80 : 0);
                w.u8(what | static_cast<unsigned>(c.channel));
                // The instrument has no bit of its own: without a note it is not stored.
                if (c.note >= 0) w.u8(static_cast<unsigned>(c.note)).u8(static_cast<unsigned>(c.instrument));
                if (c.volume >= 0) w.u8(static_cast<unsigned>(c.volume));
                if (c.command >= 0) w.u8(static_cast<unsigned>(c.command)).u8(static_cast<unsigned>(c.param));
            }
            // A zero byte ends the row, so an empty row is this byte alone.
            w.u8(0);
        }
    }
    // Each sample starts on a paragraph, which its record names (3 bytes,
    // the high one first).
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        padToParagraph(w);
        const auto paragraph = static_cast<unsigned>(w.size() / 16);
        // Paragraph 0x12345 is stored as 01 45 23: the high byte at offset 13, then the low word
        // little-endian at 14.
        w.put8(records[i] + 13, paragraph >> 16);
        w.put16le(records[i] + 14, paragraph & 0xFFFF);
        w.raw(spec.samples[i].data);
    }
    return w.take();
}

// ---- MTM ----
Bytes buildMtm(const MtmSpec& spec) {
    ByteWriter w;
    w.raw("MTM").u8(static_cast<unsigned>(spec.version)).text(spec.title, 20);
    // Patterns and orders are stored as the last index, not the count, so both lists need at least
    // one entry.
    w.u16le(static_cast<unsigned>(spec.storedTracks)).u8(static_cast<unsigned>(spec.patterns.size() - 1));
    w.u8(static_cast<unsigned>(spec.orders.size() - 1)).u16le(static_cast<unsigned>(spec.comment.size()));
    w.u8(static_cast<unsigned>(spec.samples.size())).u8(static_cast<unsigned>(spec.attributes));
    w.u8(static_cast<unsigned>(spec.rowsPerTrack)).u8(static_cast<unsigned>(spec.channels));
    for (std::uint8_t p : spec.pans) w.u8(p);
    for (const MtmSample& s : spec.samples) {
        w.text(s.name, 22).u32le(static_cast<std::uint32_t>(s.data.size())).u32le(s.loopStart).u32le(s.loopEnd);
        w.u8(static_cast<unsigned>(s.finetune)).u8(static_cast<unsigned>(s.volume)).u8(0);
    }
    for (int o = 0; o < 128; ++o) w.u8(o < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(o)] : 0);
    // Track 0 is never stored; it is what an unused pattern slot names. Cells for track 0 or for
    // tracks above storedTracks are left out.
    for (int t = 1; t <= spec.storedTracks; ++t) {
        // 64 rows of 3 bytes, whatever rowsPerTrack says: that value only goes into the header.
        Bytes track(192);
        for (const MtmCell& c : spec.cells) {
            if (c.track != t) continue;
            const auto at = static_cast<std::size_t>(c.row * 3);
            track[at] = static_cast<std::uint8_t>(c.b0);
            track[at + 1] = static_cast<std::uint8_t>(c.b1);
            track[at + 2] = static_cast<std::uint8_t>(c.b2);
        }
        w.raw(track);
    }
    for (const auto& p : spec.patterns)
        for (int slot = 0; slot < 32; ++slot) w.u16le(slot < static_cast<int>(p.size()) ? static_cast<unsigned>(p[static_cast<std::size_t>(slot)]) : 0);
    w.raw(spec.comment);
    for (const MtmSample& s : spec.samples) w.raw(toUnsigned(s.data));
    return w.take();
}

// ---- 669 ----
Bytes build669(const Spec669& spec) {
    ByteWriter w;
    w.raw(spec.tag.substr(0, 2));
    for (const auto& line : spec.message) w.text(line, 36);
    w.u8(static_cast<unsigned>(spec.samples.size())).u8(static_cast<unsigned>(spec.patterns)).u8(0);
    for (int o = 0; o < 128; ++o) w.u8(o < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(o)] : 0xFF);
    for (int p = 0; p < 128; ++p) w.u8(p < static_cast<int>(spec.speeds.size()) ? static_cast<unsigned>(spec.speeds[static_cast<std::size_t>(p)]) : 4);
    for (int p = 0; p < 128; ++p)
        w.u8(p < static_cast<int>(spec.breakRows.size()) ? static_cast<unsigned>(spec.breakRows[static_cast<std::size_t>(p)]) : 63);
    for (const Sample669& s : spec.samples) {
        // 64 bits wide so that the whole unsigned 32-bit range can be declared while -1 still
        // means the data's own size.
        const std::int64_t length = s.length >= 0 ? s.length : static_cast<std::int64_t>(s.data.size());
        w.text(s.fileName, 13).u32le(static_cast<std::uint32_t>(length)).u32le(s.loopStart).u32le(s.loopEnd);
    }
    for (int p = 0; p < spec.patterns; ++p) {
        Bytes pat(64 * 8 * 3);
        // An empty cell is FF 00 FF, the same as a default Cell669; the middle byte is already
        // zero.
        for (std::size_t i = 0; i < pat.size(); i += 3) {
            pat[i] = 0xFF;
            pat[i + 2] = 0xFF;
        }
        for (const Cell669& c : spec.cells) {
            if (c.pattern != p) continue;
            // 8 channels to a row: row 1, channel 2 is at (8 + 2) * 3 = 30.
            const auto at = static_cast<std::size_t>((c.row * 8 + c.channel) * 3);
            pat[at] = static_cast<std::uint8_t>(c.b0);
            pat[at + 1] = static_cast<std::uint8_t>(c.b1);
            pat[at + 2] = static_cast<std::uint8_t>(c.b2);
        }
        w.raw(pat);
    }
    for (const Sample669& s : spec.samples) w.raw(toUnsigned(s.data));
    return w.take();
}

// ---- FAR ----
Bytes buildFar(const FarSpec& spec) {
    ByteWriter w;
    // The header's length counts the song text and the order block: the
    // patterns start there.
    const auto headerLength = static_cast<unsigned>(98 + spec.text.size() + 771 + spec.gapBeforePatterns);
    w.raw("FAR").u8(0xFE).text(spec.title, 40).u8(0x0D).u8(0x0A).u8(0x1A).u16le(headerLength);
    // Every channel switched on, then the editor's state.
    w.u8(static_cast<unsigned>(spec.version));
    for (int c = 0; c < 16; ++c) w.u8(1);
    w.fill(9).u8(static_cast<unsigned>(spec.defaultTempo)).fill(20);
    w.u16le(static_cast<unsigned>(spec.text.size()));
    w.raw(spec.text);
    for (int o = 0; o < 256; ++o) w.u8(o < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(o)] : 0);
    w.u8(static_cast<unsigned>(spec.patternRows.size())).u8(static_cast<unsigned>(spec.orders.size())).u8(0);
    for (int p = 0; p < 256; ++p) {
        const int rows = p < static_cast<int>(spec.patternRows.size()) ? spec.patternRows[static_cast<std::size_t>(p)] : 0;
        // Each row is 16 channels of 4 bytes, after a 2-byte lead: 64 rows give 4098. A pattern
        // without rows has size 0 and, below, no bytes at all, not even the lead.
        w.u16le(rows == 0 ? 0 : static_cast<unsigned>(2 + rows * 64));
    }
    w.fill(static_cast<std::size_t>(spec.gapBeforePatterns));
    for (std::size_t p = 0; p < spec.patternRows.size(); ++p) {
        const int rows = spec.patternRows[p];
        if (rows == 0) continue;
        Bytes pat(2 + static_cast<std::size_t>(rows) * 64);
        for (const FarCell& c : spec.cells) {
            if (c.pattern != static_cast<int>(p) || c.row >= rows) continue;
            const auto at = 2 + static_cast<std::size_t>((c.row * 16 + c.channel) * 4);
            pat[at] = static_cast<std::uint8_t>(c.note);
            pat[at + 1] = static_cast<std::uint8_t>(c.instrument);
            pat[at + 2] = static_cast<std::uint8_t>(c.volume);
            pat[at + 3] = static_cast<std::uint8_t>(c.effect);
        }
        w.raw(pat);
    }
    std::array<std::uint8_t, 8> map{};
    // One bit per slot, 0..63: slot 10 sets bit 2 of byte 1, which is 0x04.
    for (const FarSample& s : spec.samples) map[static_cast<std::size_t>(s.slot / 8)] |= static_cast<std::uint8_t>(1 << (s.slot % 8));
    for (std::uint8_t b : map) w.u8(b);
    // The records carry no slot number, so they must follow the order of the bits in the map. The
    // sort works on a copy because the spec is const. Two samples in one slot would set one bit
    // but write two records.
    std::vector<FarSample> ordered(spec.samples);
    std::sort(ordered.begin(), ordered.end(), [](const FarSample& a, const FarSample& b) { return a.slot < b.slot; });
    for (const FarSample& s : ordered) {
        w.text(s.name, 32).u32le(static_cast<std::uint32_t>(s.data.size())).u8(0).u8(static_cast<unsigned>(s.volume));
        w.u32le(static_cast<std::uint32_t>(s.loopStart)).u32le(static_cast<std::uint32_t>(s.loopEnd));
        w.u8(s.sixteenBit ? 1 : 0).u8(s.loop ? 8 : 0);
        w.raw(s.data);
    }
    return w.take();
}

// ---- ULT ----
Bytes buildUlt(const UltSpec& spec) {
    ByteWriter w;
    w.raw("MAS_UTrack_V00").u8(static_cast<unsigned>('0' + spec.version)).text(spec.title, 32);
    w.u8(static_cast<unsigned>(spec.text.size()));
    for (const auto& line : spec.text) w.text(line, 32);
    w.u8(static_cast<unsigned>(spec.samples.size()));
    for (const UltSample& s : spec.samples) {
        // The length counts samples, not bytes: with flag 4 (16-bit) set, 1000 bytes are stored as
        // 500.
        const std::uint32_t samples = static_cast<std::uint32_t>(s.data.size()) / ((s.flags & 4) ? 2 : 1);
        w.text(s.name, 32).text("", 12).u32le(s.loopStart).u32le(s.loopEnd).u32le(0).u32le(samples);
        w.u8(static_cast<unsigned>(s.volume)).u8(static_cast<unsigned>(s.flags));
        // Only version 4 and up has the rate field; writing it for an older version would shift
        // everything after it.
        if (spec.version >= 4) w.u16le(static_cast<unsigned>(s.rate));
        w.u16le(static_cast<unsigned>(s.finetune));
    }
    for (int o = 0; o < 256; ++o) w.u8(o < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(o)] : 0xFF);
    // Both counts are stored less one, so there must be at least one channel and one pattern.
    w.u8(static_cast<unsigned>(spec.channels - 1)).u8(static_cast<unsigned>(spec.patterns - 1));
    if (spec.version >= 3)
        for (int c = 0; c < spec.channels; ++c)
            w.u8(c < static_cast<int>(spec.pans.size()) ? static_cast<unsigned>(spec.pans[static_cast<std::size_t>(c)]) : 0);
    // Events are stored channel by channel through all the patterns, so each channel has to cover
    // 64 positions per pattern.
    const int positions = spec.patterns * 64;
    for (int c = 0; c < spec.channels; ++c) {
        int pos = 0;
        if (c < static_cast<int>(spec.channelEvents.size()))
            for (const UltEventBytes& e : spec.channelEvents[static_cast<std::size_t>(c)]) {
                if (e.repeat >= 0) w.u8(0xFC).u8(static_cast<unsigned>(e.repeat));
                w.u8(static_cast<unsigned>(e.note)).u8(static_cast<unsigned>(e.sample)).u8(static_cast<unsigned>(e.effects));
                w.u8(static_cast<unsigned>(e.param2)).u8(static_cast<unsigned>(e.param1));
                // A repeat count of 0 or 1, like an event without the repeat code, covers one
                // position.
                pos += std::max(1, e.repeat);
            }
        // The count is one byte, so a long rest is split: 5 patterns without events leave 320
        // positions, written as 255 and 65. Nothing is added when the events already reach the
        // end.
        for (int rest = positions - pos; rest > 0; rest -= 255) w.u8(0xFC).u8(static_cast<unsigned>(std::min(rest, 255))).fill(5);
    }
    for (const UltSample& s : spec.samples) w.raw(s.data);
    return w.take();
}

}  // namespace trv::test
