/*
 * Serialises an in-memory module description into the bytes of an XM file. One ByteWriter is
 * handed from helper to helper and only appended to, apart from one cut at the end of a short
 * instrument header, so the order of the calls is the file layout. No block offsets are stored,
 * which means a reader finds each block from the sizes and counts stated before it. Overrides
 * change just the number that is stated, while the real data still goes out in full. Values are
 * cast to their field widths without range checks.
 */
#include "support/xm_fixture.h"

#include <algorithm>
#include <utility>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

constexpr std::uint32_t kInstrumentHeaderWithSamples = 263;
constexpr std::uint32_t kInstrumentHeaderEmpty = 33;
constexpr std::size_t kInstrumentHeaderShortest = 29;   // size, name, type, sample count
constexpr int kEnvelopeRoom = 12;

// The format stores each value as the difference to the one before it.
std::vector<std::uint8_t> deltaCode(const XmSample& s) {
    // The copy is overwritten in place, so prev has to hold the plain value rather than the stored
    // difference. Differences wrap: the 8-bit values 10, 250, 3 become 10, 240, 9. In 16-bit data
    // an odd last byte stays as it is.
    std::vector<std::uint8_t> out = s.pcm;
    if (s.bits16) {
        std::uint16_t prev = 0;
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
            const auto v = static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8));
            const auto d = static_cast<std::uint16_t>(v - prev);
            prev = v;
            out[i] = static_cast<std::uint8_t>(d & 0xFF);
            out[i + 1] = static_cast<std::uint8_t>(d >> 8);
        }
    } else {
        std::uint8_t prev = 0;
        for (auto& b : out) {
            const auto d = static_cast<std::uint8_t>(b - prev);
            prev = b;
            b = d;
        }
    }
    return out;
}

void writeEnvelopePoints(ByteWriter& w, const XmEnvelope& e) {
    // The table has a fixed size of 12 points, 48 bytes. Unused slots are written as zero points
    // and points past the twelfth are dropped.
    for (int i = 0; i < kEnvelopeRoom; ++i) {
        const XmEnvelopePoint p = i < static_cast<int>(e.points.size()) ? e.points[static_cast<std::size_t>(i)] : XmEnvelopePoint{};
        w.u16le(p.x).u16le(static_cast<std::uint16_t>(p.y));
    }
}

int envelopeCount(const XmEnvelope& e) {
    // Only the real count is held to 12; an override passes through and may claim more points than
    // the table holds.
    return e.storedCount.value_or(std::min<int>(static_cast<int>(e.points.size()), kEnvelopeRoom));
}

// The fields add up to the 40 bytes that the instrument header states as its sample header size.
void writeSampleHeader(ByteWriter& w, const XmSample& s) {
    w.u32le(s.storedLength.value_or(static_cast<std::uint32_t>(s.pcm.size())))
        .u32le(s.loopStart)
        .u32le(s.loopLength)
        .u8(static_cast<unsigned>(s.volume))
        .u8(static_cast<unsigned>(s.finetune) & 0xFF)
        .u8((static_cast<unsigned>(s.loopType) & 3) | (s.bits16 ? 0x10 : 0))
        .u8(static_cast<unsigned>(s.pan))
        .u8(static_cast<unsigned>(s.relativeNote) & 0xFF)
        .u8(0)
        .text(s.name, 22);
}

void writeInstrumentHeaders(ByteWriter& w, const XmInstrument& ins) {
    const std::size_t start = w.size();
    // The real sample list decides the form of the header, so a stored sample count above zero on
    // an instrument without samples still gives the short one.
    const bool hasSamples = !ins.samples.empty();
    const std::uint32_t size = ins.headerSize.value_or(hasSamples ? kInstrumentHeaderWithSamples : kInstrumentHeaderEmpty);
    w.u32le(size)
        .text(ins.name, 22)
        .u8(0)
        .u16le(static_cast<unsigned>(ins.storedSampleCount.value_or(static_cast<int>(ins.samples.size()))))
        .u32le(40);
    if (hasSamples) {
        for (int n = 0; n < 96; ++n) w.u8(n < static_cast<int>(ins.keyMap.size()) ? ins.keyMap[static_cast<std::size_t>(n)] : 0);
        writeEnvelopePoints(w, ins.volume);
        writeEnvelopePoints(w, ins.pan);
        w.u8(static_cast<unsigned>(envelopeCount(ins.volume))).u8(static_cast<unsigned>(envelopeCount(ins.pan)));
        w.u8(static_cast<unsigned>(ins.volume.sustain)).u8(static_cast<unsigned>(ins.volume.loopStart)).u8(static_cast<unsigned>(ins.volume.loopEnd));
        w.u8(static_cast<unsigned>(ins.pan.sustain)).u8(static_cast<unsigned>(ins.pan.loopStart)).u8(static_cast<unsigned>(ins.pan.loopEnd));
        w.u8(static_cast<unsigned>(ins.volume.type)).u8(static_cast<unsigned>(ins.pan.type));
        w.u8(static_cast<unsigned>(ins.vibratoType)).u8(static_cast<unsigned>(ins.vibratoSweep));
        w.u8(static_cast<unsigned>(ins.vibratoDepth)).u8(static_cast<unsigned>(ins.vibratoRate));
        w.u16le(static_cast<unsigned>(ins.fadeout));
    }
    // Pad up to the stated header size. A smaller stated size pads nothing,
    // except that an instrument without samples is cut to it (down to the
    // 29 bytes up to its sample count), as some writers store them.
    const std::size_t written = w.size() - start;
    // The fields above come to 241 bytes with samples, so the default 263 adds 22 here; without
    // samples they already fill the default 33.
    if (size > written) w.fill(size - written);
    if (!hasSamples && size < written) w.truncate(start + std::max<std::size_t>(size, kInstrumentHeaderShortest));
    for (const XmSample& s : ins.samples) writeSampleHeader(w, s);
}

void writeSampleData(ByteWriter& w, const XmInstrument& ins) {
    for (const XmSample& s : ins.samples) w.raw(deltaCode(s));
}

void writePattern(ByteWriter& w, const XmPattern& p, int version) {
    // Only cells present in the vector are packed; nothing is added to reach rows x channels.
    const std::vector<std::uint8_t> data = p.packed ? *p.packed : packXmCells(p.cells);
    const int rows = p.storedRows.value_or(p.rows);
    // This limit is one version lower than the one in buildXm: 0x0103 has the 9-byte pattern
    // header but still the older block order.
    if (version >= 0x0103) {
        w.u32le(9).u8(0).u16le(static_cast<unsigned>(rows == 256 ? 0 : rows));
    } else {
        // The single byte holds the row count less one, 64 rows as 63, whereas an override is
        // stored unchanged.
        w.u32le(8).u8(0).u8(static_cast<unsigned>(p.storedRows ? rows : rows - 1));
    }
    w.u16le(static_cast<unsigned>(p.packedSize.value_or(static_cast<int>(data.size()))));
    w.raw(data);
}

}  // namespace

XmPattern& XmPattern::set(int row, int channel, int channels, XmCell cell) {
    // Pass the same channel count on each call for a pattern, as it fixes the row width: row 2,
    // channel 1 of 4 is index 9. Growing fills the gap with empty cells but leaves `rows` alone.
    const auto at = static_cast<std::size_t>(row * channels + channel);
    if (cells.size() <= at) cells.resize(at + 1);
    cells[at] = cell;
    return *this;
}

XmSample XmSample::pcm8(std::vector<std::int8_t> values) {
    XmSample s;
    for (auto v : values) s.pcm.push_back(static_cast<std::uint8_t>(v));
    return s;
}

XmInstrument XmInstrument::looped(std::vector<std::uint8_t> pcm) {
    XmSample smp;
    smp.pcm = std::move(pcm);
    smp.loopType = 1;
    // Measured on smp.pcm because the parameter has been moved from by now.
    smp.loopLength = static_cast<std::uint32_t>(smp.pcm.size());
    XmInstrument in;
    in.samples = {smp};
    return in;
}

XmSample XmSample::pcm16(std::vector<std::int16_t> values) {
    XmSample s;
    // Makes deltaCode take differences over words and sets the 16-bit flag in the sample header.
    s.bits16 = true;
    for (auto v : values) {
        // Going through unsigned gives low byte first on any host: -2 becomes FE FF.
        const auto u = static_cast<std::uint16_t>(v);
        s.pcm.push_back(static_cast<std::uint8_t>(u & 0xFF));
        s.pcm.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return s;
}

std::vector<std::uint8_t> packXmCells(const std::vector<XmCell>& cells) {
    ByteWriter w;
    for (const XmCell& c : cells) {
        // A cell with every field set (and a note below 0x80) is written whole,
        // the other ones with a mask byte naming the fields that follow.
        if (c.note && c.note < 0x80 && c.instrument && c.volume && c.effect && c.param) {
            w.u8(c.note).u8(c.instrument).u8(c.volume).u8(c.effect).u8(c.param);
            continue;
        }
        // The top bit marks a mask byte, which is why a note of 0x80 or more cannot lead a whole
        // cell. Note 49 with instrument 1 gives 83 31 01 in hex, and an empty cell is the single
        // byte 80.
        unsigned mask = 0x80;
        if (c.note) mask |= 0x01;
        if (c.instrument) mask |= 0x02;
        if (c.volume) mask |= 0x04;
        if (c.effect) mask |= 0x08;
        if (c.param) mask |= 0x10;
        w.u8(mask);
        if (c.note) w.u8(c.note);
        if (c.instrument) w.u8(c.instrument);
        if (c.volume) w.u8(c.volume);
        if (c.effect) w.u8(c.effect);
        if (c.param) w.u8(c.param);
    }
    return w.take();
}

std::vector<std::uint8_t> buildXm(const XmModule& m) {
    ByteWriter w;
    w.raw("Extended Module: ").text(m.title, 20).u8(0x1A).text(m.tracker, 20).u16le(static_cast<unsigned>(m.version));
    // Counted from this field itself: 4 bytes, eight 16-bit fields and 256 orders.
    w.u32le(276);
    w.u16le(static_cast<unsigned>(m.storedSongLength.value_or(static_cast<int>(m.orders.size()))));
    w.u16le(static_cast<unsigned>(m.restart));
    w.u16le(static_cast<unsigned>(m.channels));
    w.u16le(static_cast<unsigned>(m.storedPatternCount.value_or(static_cast<int>(m.patterns.size()))));
    w.u16le(static_cast<unsigned>(m.storedInstrumentCount.value_or(static_cast<int>(m.instruments.size()))));
    w.u16le(static_cast<unsigned>(m.flags)).u16le(static_cast<unsigned>(m.speed)).u16le(static_cast<unsigned>(m.tempo));
    // The order table is always 256 bytes; further orders are dropped, though the default song
    // length still counts them.
    for (int i = 0; i < 256; ++i) w.u8(i < static_cast<int>(m.orders.size()) ? m.orders[static_cast<std::size_t>(i)] : 0);

    if (m.version >= 0x0104) {
        for (const XmPattern& p : m.patterns) writePattern(w, p, m.version);
        for (const XmInstrument& ins : m.instruments) {
            writeInstrumentHeaders(w, ins);
            writeSampleData(w, ins);
        }
    } else {
        for (const XmInstrument& ins : m.instruments) writeInstrumentHeaders(w, ins);
        for (const XmPattern& p : m.patterns) writePattern(w, p, m.version);
        // Sample data must follow the instrument order of the headers, since position alone ties
        // it to them.
        for (const XmInstrument& ins : m.instruments) writeSampleData(w, ins);
    }
    return w.take();
}

}  // namespace trv::test
