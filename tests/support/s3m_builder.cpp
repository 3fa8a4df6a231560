/*
 * Writes the module front to back: header, orders, two zeroed pointer tables, an optional pan
 * table, then instrument records, packed patterns and sample data. Pointers count 16-byte
 * paragraphs, so each of those parts is aligned first, and its position divided by 16 is patched
 * into the space reserved earlier. The byte positions are gathered on the way for callers that ask
 * for them.
 */
#include "support/s3m_builder.h"

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// Pads with zeros to a multiple of 16: size 100 grows to 112, size 96 stays.
void alignParagraph(ByteWriter& w) {
    while (w.size() % 16) w.u8(0);
}

// Writes each row's cells in the order given, then a 0 byte to end the row; cells outside rows
// 0..63 are dropped. The leading 16-bit length counts itself, so a pattern without cells takes 2 +
// 64 = 66 bytes.
std::vector<std::uint8_t> packPattern(const S3mPattern& p) {
    ByteWriter w;
    w.u16le(0);
    for (int row = 0; row < 64; ++row) {
        for (const auto& c : p.cells) {
            if (c.row != row) continue;
            const bool note = c.note >= 0;
            const bool vol = c.volume >= 0;
            const bool cmd = c.command != 0 || c.param >= 0;
            // The low five bits hold the channel and the high three say which fields follow:
            // channel 2 with a note and a volume gives 0x62.
            w.u8((c.channel & 0x1F) | (note ? 0x20 : 0) | (vol ? 0x40 : 0) | (cmd ? 0x80 : 0));
            if (note) w.u8(c.note).u8(c.instrument);
            if (vol) w.u8(c.volume);
            if (cmd) w.u8(c.command).u8(c.param < 0 ? 0 : c.param);
        }
        w.u8(0);
    }
    auto bytes = w.take();
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    bytes[1] = static_cast<std::uint8_t>(bytes.size() >> 8);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> buildS3m(const S3mSpec& s, S3mLayout* layout) {
    ByteWriter w;
    w.text(s.title, 28).u8(0x1A).u8(16).u16le(0);
    w.u16le(static_cast<unsigned>(s.orders.size()))
        .u16le(static_cast<unsigned>(s.instruments.size()))
        .u16le(static_cast<unsigned>(s.patterns.size()));
    w.u16le(s.flags).u16le(s.version).u16le(s.sampleFormat).raw("SCRM");
    // 0xFC announces the 32 pan bytes written after the pattern pointers.
    w.u8(64).u8(s.speed).u8(s.tempo).u8(s.masterVolume).u8(16).u8(s.panTable ? 0xFC : 0);
    w.fill(10);
    for (auto c : s.channelSettings) w.u8(c);
    w.raw(s.orders);
    S3mLayout lay;
    lay.instrumentPointers = w.size();
    w.fill(2 * s.instruments.size());
    lay.patternPointers = w.size();
    w.fill(2 * s.patterns.size());
    if (s.panTable)
        for (auto p : s.pans) w.u8(p);

    for (std::size_t i = 0; i < s.instruments.size(); ++i) {
        alignParagraph(w);
        lay.instruments.push_back(w.size());
        w.put16le(lay.instrumentPointers + 2 * i, static_cast<unsigned>(w.size() / 16));
        const auto& in = s.instruments[i];
        // A length given in the spec wins even if it disagrees with the data. Otherwise bytes
        // become samples: 1000 bytes with flag bit 2 set give 500.
        const std::uint32_t length = in.length ? in.length : static_cast<std::uint32_t>(in.data.size() / ((in.flags & 4) ? 2 : 1));
        w.u8(in.type).text("file.smp", 12).u8(0).u16le(0);
        // Both branches write 12 bytes, which keeps the later fields at the same offsets and the
        // record at 80 bytes.
        if (in.type > 1) {
            for (auto r : in.registers) w.u8(r);
        } else {
            w.u32le(length).u32le(in.loopStart).u32le(in.loopEnd);
        }
        w.u8(in.volume).u8(0).u8(0).u8(in.flags).u32le(in.rate).fill(12);
        w.text(in.name, 28);
        w.raw(!in.signature.empty() ? in.signature : in.type > 1 ? "SCRI" : "SCRS");
    }
    for (std::size_t i = 0; i < s.patterns.size(); ++i) {
        // The reserved table entry stays 0, and the layout gets a 0 to keep its indexes in step
        // with the spec.
        if (s.patterns[i].absent) {
            lay.patterns.push_back(0);
            continue;
        }
        alignParagraph(w);
        lay.patterns.push_back(w.size());
        w.put16le(lay.patternPointers + 2 * i, static_cast<unsigned>(w.size() / 16));
        w.raw(packPattern(s.patterns[i]));
    }
    for (std::size_t i = 0; i < s.instruments.size(); ++i) {
        const auto& in = s.instruments[i];
        if (in.type != 1 || in.data.empty()) {
            lay.sampleData.push_back(0);
            continue;
        }
        alignParagraph(w);
        lay.sampleData.push_back(w.size());
        // The low 16 bits of the sample pointer sit at record offset 14; the byte at 13 stays 0.
        w.put16le(lay.instruments[i] + 14, static_cast<unsigned>(w.size() / 16));
        w.raw(in.data);
    }
    if (layout) *layout = lay;
    return w.take();
}

}  // namespace trv::test
