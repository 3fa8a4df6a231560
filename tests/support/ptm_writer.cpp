/*
 * Lays the file out in one pass: header, order list, pattern position table, instrument records,
 * patterns, then sample data. Positions are unknown when the table and records are written, so
 * zeros go in first and are patched once each block's place is reached. Patterns are packed from
 * the sparse cell list, and samples go through deltaEncode.
 */
#include "support/ptm_writer.h"

#include <map>
#include <tuple>

#include "support/byte_writer.h"

namespace trv::test {

// Differences wrap modulo 256 and the first byte is taken against 0: 10, 5 becomes 10, 251.
Bytes deltaEncode(const Bytes& data) {
    Bytes out(data.size());
    std::uint8_t previous = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(data[i] - previous);
        previous = data[i];
    }
    return out;
}

namespace {

// Must equal what the record loop in buildPtm writes per sample, because the data position is
// patched by this stride.
constexpr std::size_t kInstrumentBytes = 80;

void alignToParagraph(ByteWriter& w) {
    while (w.size() % 16 != 0) w.u8(0);
}

Bytes packPattern(const PtmSpec& spec, int pattern) {
    // Sorts by row, then channel. When two cells share a place, the later one in spec.cells wins.
    std::map<std::tuple<int, int>, const PtmCell*> byRowChannel;
    for (const PtmCell& c : spec.cells)
        if (c.pattern == pattern) byRowChannel[{c.row, c.channel}] = &c;
    ByteWriter w;
    for (int row = 0; row < 64; ++row) {
        for (const auto& [key, cell] : byRowChannel) {
            if (std::get<0>(key) != row) continue;
            // The low five bits hold the channel and the top three tell which fields follow:
            // channel 2 with a note and a volume gives 0xA2, then note, instrument and volume.
            unsigned b = static_cast<unsigned>(cell->channel) & 0x1F;
            if (cell->note >= 0) b |= 0x20;
            if (cell->command >= 0) b |= 0x40;
            if (cell->volume >= 0) b |= 0x80;
            w.u8(b);
            if (cell->note >= 0) w.u8(static_cast<unsigned>(cell->note)).u8(static_cast<unsigned>(cell->instrument));
            if (cell->command >= 0) w.u8(static_cast<unsigned>(cell->command)).u8(static_cast<unsigned>(cell->param));
            if (cell->volume >= 0) w.u8(static_cast<unsigned>(cell->volume));
        }
        // A zero byte ends the row, so a pattern without cells is 64 zeros.
        w.u8(0);
    }
    return w.take();
}

}  // namespace

Bytes buildPtm(const PtmSpec& spec) {
    ByteWriter w;
    w.text(spec.title, 28).u8(0x1A);
    w.u8(static_cast<unsigned>(spec.versionMinor)).u8(static_cast<unsigned>(spec.versionMajor)).u8(0);
    w.u16le(static_cast<unsigned>(spec.orderCount.value_or(static_cast<int>(spec.orders.size()))));
    w.u16le(static_cast<unsigned>(spec.instrumentCount.value_or(static_cast<int>(spec.samples.size()))));
    w.u16le(static_cast<unsigned>(spec.patternCount.value_or(spec.patterns)));
    w.u16le(static_cast<unsigned>(spec.channels));
    w.u16le(0).u16le(0);
    w.text(spec.signature, 4);
    w.fill(16);
    for (std::uint8_t pan : spec.pans) w.u8(pan);
    for (std::size_t i = 0; i < 256; ++i) w.u8(i < spec.orders.size() ? spec.orders[i] : 0xFF);
    const std::size_t positions = w.size();
    // Room for 128 two-byte positions, which is why the pattern loop stops at 128. Entries left at
    // zero mark patterns that are not stored.
    w.fill(256);

    const std::size_t records = w.size();
    for (const PtmSample& s : spec.samples) {
        w.u8(static_cast<unsigned>(s.type)).text(s.fileName, 12).u8(static_cast<unsigned>(s.volume));
        w.u16le(static_cast<unsigned>(s.rate)).u16le(0);
        w.u32le(0);   // data position, filled in below
        w.u32le(s.length.value_or(static_cast<std::uint32_t>(s.data.size())));
        w.u32le(s.loopStart).u32le(s.loopEnd);
        w.fill(14);
        w.text(s.name, 28).raw("PTMI");
    }

    for (int p = 0; p < spec.patterns && p < 128; ++p) {
        if (spec.unstoredPatterns.count(p)) continue;
        alignToParagraph(w);
        // Positions count 16-byte units, hence the alignment first. With one sample the first
        // pattern starts at byte 688 and is stored as 43.
        w.put16le(positions + 2 * static_cast<std::size_t>(p), static_cast<unsigned>(w.size() / 16));
        w.raw(packPattern(spec, p));
    }

    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        const PtmSample& s = spec.samples[i];
        // The position field sits 18 bytes into the record. Unlike a pattern's, it is a plain byte
        // offset, taken before the data is appended.
        const std::size_t at = records + i * kInstrumentBytes + 18;
        w.put32le(at, s.dataPosition.value_or(static_cast<std::uint32_t>(w.size())));
        w.raw(deltaEncode(s.data));
    }
    return w.take();
}

}  // namespace trv::test
