/*
 * Writes an Impulse Tracker file in one forward pass: header, order list, three offset tables,
 * message, then the instrument, sample header, pattern and sample data records. The tables come
 * before the records they point to, so buildIt reserves their space and patches each slot once it
 * knows where the record begins. Sample headers are handled the same way, because their data is
 * written last. The positions collected in ItLayout let a caller find or alter a record in the
 * finished bytes.
 */
#include "support/it_builder.h"

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// Goes through the whole cell list once per row, so cells can be given in any row order. Cells
// whose row is outside 0..rows-1 are left out.
std::vector<std::uint8_t> packCells(const ItPatternSpec& p) {
    ByteWriter w;
    for (int row = 0; row < p.rows; ++row) {
        for (const auto& c : p.cells) {
            if (c.row != row) continue;
            // A cell with a note and a volume only gets mask 1 | 4 = 5 and then two bytes, in the
            // order of the mask bits.
            const int mask = (c.note >= 0 ? 1 : 0) | (c.instrument >= 0 ? 2 : 0) | (c.volume >= 0 ? 4 : 0) |
                             (c.command >= 0 ? 8 : 0);
            // Channels are stored from 1, so channel 0 gives 0x81. The high bit announces a mask
            // byte and keeps the value apart from the 0 that ends a row; channel 63 wraps to 0x80.
            w.u8(((c.channel + 1) & 0x3F) | 0x80).u8(mask);
            if (c.note >= 0) w.u8(c.note);
            if (c.instrument >= 0) w.u8(c.instrument);
            if (c.volume >= 0) w.u8(c.volume);
            if (c.command >= 0) w.u8(c.command).u8(c.param);
        }
        // Empty rows need their end byte too, so 64 rows without cells pack to 64 zeros.
        w.u8(0);
    }
    return w.take();
}

void writeEnvelope(ByteWriter& w, const ItEnvelopeSpec& e) {
    // storedCount can disagree with the points on purpose. The table still has 25 entries, and
    // points after the 25th are dropped.
    w.u8(e.flags).u8(e.storedCount.value_or(static_cast<int>(e.points.size())));
    w.u8(e.loopStart).u8(e.loopEnd).u8(e.sustainStart).u8(e.sustainEnd);
    for (std::size_t i = 0; i < 25; ++i) {
        // The value is cut to its low byte, so -32 is stored as 0xE0.
        if (i < e.points.size()) w.u8(e.points[i].first & 0xFF).u16le(e.points[i].second);
        else w.fill(3);
    }
    w.u8(0);
}

void writeInstrument(ByteWriter& w, const ItInstrumentSpec& in, bool oldFormat) {
    // Kept to measure the record, which takes 554 bytes in both formats.
    const std::size_t start = w.size();
    w.raw("IMPI").text("file", 12).u8(0);
    if (oldFormat) {
        w.u8(in.oldFlags).u8(in.oldLoopStart).u8(in.oldLoopEnd).u8(in.oldSustainStart).u8(in.oldSustainEnd);
        w.u16le(0).u16le(in.fadeout).u8(in.newNoteAction).u8(in.oldDuplicateNoteCheck).u16le(0x214).u8(0).u8(0);
    } else {
        w.u8(in.newNoteAction).u8(in.duplicateCheckType).u8(in.duplicateCheckAction).u16le(in.fadeout);
        w.u8(0).u8(0).u8(in.globalVolume).u8(in.defaultPan).u8(in.randomVolume).u8(0).u16le(0x214).u8(0).u8(0);
    }
    w.text(in.name, 26);
    if (oldFormat) w.fill(6);
    else w.u8(in.filterCutoff).u8(in.filterResonance).u8(0).u8(0).u16le(0);
    for (const auto& k : in.keyboard) w.u8(k.first).u8(k.second);
    if (oldFormat) {
        w.fill(200);   // volume envelope table as drawn
        // Old nodes are (tick, value), the reverse of the new envelopes, and tick 0xFF fills the
        // unused ones.
        for (std::size_t i = 0; i < 25; ++i) {
            if (i < in.oldPoints.size()) w.u8(in.oldPoints[i].first).u8(in.oldPoints[i].second);
            else w.u8(0xFF).u8(0);
        }
        while (w.size() - start < 554) w.u8(0);
    } else {
        for (const auto& e : in.envelopes) writeEnvelope(w, e);
        w.fill(4);
    }
}

}  // namespace

std::vector<std::uint8_t> buildIt(const ItSpec& s, ItLayout* layout) {
    const bool oldFormat = s.compatibleWith < 0x200;
    ByteWriter w;
    ItLayout lay;
    w.raw("IMPM").text(s.title, 26).u16le(0x1004);
    w.u16le(static_cast<unsigned>(s.orders.size()))
        .u16le(static_cast<unsigned>(s.instruments.size()))
        .u16le(static_cast<unsigned>(s.samples.size()))
        .u16le(static_cast<unsigned>(s.patterns.size()));
    w.u16le(s.createdWith).u16le(s.compatibleWith).u16le(s.flags).u16le(s.special);
    w.u8(s.globalVolume).u8(48).u8(s.speed).u8(s.tempo).u8(128).u8(0);
    // The message length goes here and its offset two bytes later. Both stay 0 when there is no
    // message.
    const std::size_t messageFields = w.size();
    w.u16le(0).u32le(0).u32le(0);
    for (auto p : s.pans) w.u8(p);
    for (auto v : s.volumes) w.u8(v);
    // The fixed header takes 64 bytes and the two channel tables 128, so the orders start at 192.
    lay.orders = w.size();
    w.raw(s.orders);
    lay.instrumentOffsets = w.size();
    w.fill(4 * s.instruments.size());
    lay.sampleOffsets = w.size();
    w.fill(4 * s.samples.size());
    lay.patternOffsets = w.size();
    w.fill(4 * s.patterns.size());
    if (!s.message.empty()) {
        w.put16le(messageFields, static_cast<unsigned>(s.message.size()));
        w.put32le(messageFields + 2, static_cast<std::uint32_t>(w.size()));
        w.raw(s.message);
    }
    for (std::size_t i = 0; i < s.instruments.size(); ++i) {
        lay.instruments.push_back(w.size());
        w.put32le(lay.instrumentOffsets + 4 * i, static_cast<std::uint32_t>(w.size()));
        writeInstrument(w, s.instruments[i], oldFormat);
    }
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        const auto& smp = s.samples[i];
        lay.samples.push_back(w.size());
        w.put32le(lay.sampleOffsets + 4 * i, static_cast<std::uint32_t>(w.size()));
        // Only uncompressed 16-bit data is halved: 10 bytes make 5 samples. Compressed data falls
        // back to its byte count, so set length when the decoded count matters.
        const std::uint32_t length = smp.length.value_or(
            static_cast<std::uint32_t>(smp.data.size() / ((smp.flags & 2) && !(smp.flags & 8) ? 2 : 1)));
        w.raw(smp.signature.substr(0, 4)).text("file", 12).u8(0);
        w.u8(smp.globalVolume).u8(smp.flags).u8(smp.volume).text(smp.name, 26).u8(smp.convert).u8(32);
        w.u32le(length).u32le(smp.loopStart).u32le(smp.loopEnd).u32le(smp.rate);
        // The first of the two zeros is byte 72 of the header, the data offset that the last loop
        // patches.
        w.u32le(smp.sustainStart).u32le(smp.sustainEnd).u32le(0).u32le(0);
    }
    for (std::size_t i = 0; i < s.patterns.size(); ++i) {
        const auto& p = s.patterns[i];
        if (p.absent) {
            // A 0 keeps the layout indices in step with the spec, and the table slot is left as
            // reserved.
            lay.patterns.push_back(0);
            continue;
        }
        lay.patterns.push_back(w.size());
        w.put32le(lay.patternOffsets + 4 * i, static_cast<std::uint32_t>(w.size()));
        const auto packed = p.packed ? *p.packed : packCells(p);
        w.u16le(static_cast<unsigned>(packed.size())).u16le(p.rows).u32le(0).raw(packed);
    }
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        lay.sampleData.push_back(w.size());
        // Needs the header positions from the sample loop above, so it must run after it.
        w.put32le(lay.samples[i] + 72, static_cast<std::uint32_t>(w.size()));
        w.raw(s.samples[i].data);
    }
    if (layout) *layout = lay;
    return w.take();
}

}  // namespace trv::test
