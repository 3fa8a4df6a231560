/*
 * Writes an ImfSpec out as the bytes of an Imago Orpheus module. buildImf() lays down the header,
 * 32 channel entries and 256 orders, then each pattern through packPattern() and each instrument,
 * followed by its samples, through writeInstrument(). Stored counts and lengths of zero or more
 * replace the real ones, so a spec can describe a file whose numbers disagree with its contents.
 */
#include "support/imf_writer.h"

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// Searches all cells once per row, so they may be listed in any order; a cell whose row lies
// outside the pattern is not written. Raw bytes, when given, replace the packing.
Bytes packPattern(const ImfPattern& p) {
    if (!p.raw.empty()) return p.raw;
    ByteWriter w;
    for (int row = 0; row < p.rows; ++row) {
        for (const ImfCell& c : p.cells) {
            if (c.row != row) continue;
            // The low five bits hold the channel, the upper three tell which fields follow. Note
            // 0x57 with effect 3 on channel 0 gives A0 57 01 03 08 for instrument 1 and parameter
            // 8. A cell on channel 0 needs a note or an effect, because a mask of 0 ends the row.
            unsigned mask = static_cast<unsigned>(c.channel) & 0x1F;
            if (c.note >= 0) mask |= 0x20;
            if (c.effect >= 0) mask |= 0x80;
            if (c.effect2 >= 0) mask |= 0x40;
            w.u8(mask);
            if (c.note >= 0) w.u8(static_cast<unsigned>(c.note)).u8(static_cast<unsigned>(c.instrument));
            if (c.effect >= 0) w.u8(static_cast<unsigned>(c.effect)).u8(static_cast<unsigned>(c.param));
            if (c.effect2 >= 0) w.u8(static_cast<unsigned>(c.effect2)).u8(static_cast<unsigned>(c.param2));
        }
        w.u8(0);
    }
    return w.take();
}

void writeInstrument(ByteWriter& w, const ImfInstrument& ins) {
    const std::size_t start = w.size();
    w.text(ins.name, 32);
    for (std::uint8_t k : ins.keyMap) w.u8(k);
    w.fill(8);
    // There are 16 slots of four bytes whatever the envelope's length; unused ones hold zeros.
    for (int i = 0; i < 16; ++i) {
        const bool have = i < static_cast<int>(ins.volume.points.size());
        w.u16le(have ? static_cast<unsigned>(ins.volume.points[static_cast<std::size_t>(i)][0]) : 0);
        w.u16le(have ? static_cast<unsigned>(ins.volume.points[static_cast<std::size_t>(i)][1]) : 0);
    }
    w.fill(352 - (w.size() - start));   // the pan and pitch envelope points
    const int count = ins.volume.storedCount >= 0 ? ins.volume.storedCount : static_cast<int>(ins.volume.points.size());
    w.u8(static_cast<unsigned>(count)).u8(static_cast<unsigned>(ins.volume.sustain));
    w.u8(static_cast<unsigned>(ins.volume.loopStart)).u8(static_cast<unsigned>(ins.volume.loopEnd));
    w.u8(static_cast<unsigned>(ins.volume.flags));
    // Padding is counted from the instrument's start. The bytes before it must not exceed 376, or
    // the unsigned difference wraps.
    w.fill(376 - (w.size() - start));
    w.u16le(static_cast<unsigned>(ins.fadeout)).u16le(static_cast<unsigned>(ins.samples.size()));
    w.text(ins.signature, 4);
    for (const ImfSample& s : ins.samples) {
        // Only the stored number changes; the data is written whole.
        const std::uint32_t length = s.length >= 0 ? static_cast<std::uint32_t>(s.length) : static_cast<std::uint32_t>(s.data.size());
        w.text(s.fileName, 13).fill(3);
        w.u32le(length).u32le(s.loopStart).u32le(s.loopEnd).u32le(s.rate);
        w.u8(static_cast<unsigned>(s.volume)).u8(static_cast<unsigned>(s.pan)).fill(14);
        w.u8(static_cast<unsigned>(s.flags)).fill(11).raw("IS10");
        w.raw(s.data);
    }
}

}  // namespace

Bytes buildImf(const ImfSpec& spec) {
    ByteWriter w;
    const int patterns = spec.storedPatternCount >= 0 ? spec.storedPatternCount : static_cast<int>(spec.patterns.size());
    const int instruments =
        spec.storedInstrumentCount >= 0 ? spec.storedInstrumentCount : static_cast<int>(spec.instruments.size());
    w.text(spec.title, 32).u16le(static_cast<unsigned>(spec.orders.size())).u16le(static_cast<unsigned>(patterns));
    w.u16le(static_cast<unsigned>(instruments)).u16le(static_cast<unsigned>(spec.flags)).fill(8);
    w.u8(static_cast<unsigned>(spec.speed)).u8(static_cast<unsigned>(spec.tempo)).u8(64).u8(48).fill(8);
    w.raw("IM10");
    for (int k = 0; k < 32; ++k) {
        // Channels the spec does not give still take up their 16 bytes, with status 2.
        const ImfChannel c = k < static_cast<int>(spec.channels.size()) ? spec.channels[static_cast<std::size_t>(k)]
                                                                        : ImfChannel{.status = 2};
        w.text("channel", 12).u8(static_cast<unsigned>(c.chorus)).u8(static_cast<unsigned>(c.reverb));
        w.u8(static_cast<unsigned>(c.pan)).u8(static_cast<unsigned>(c.status));
    }
    for (int o = 0; o < 256; ++o) w.u8(o < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(o)] : 0xFF);
    for (const ImfPattern& p : spec.patterns) {
        // Packed first because its size goes in front. That size includes its own four-byte
        // header: 64 empty rows pack to 64 bytes and store 68.
        const Bytes packed = packPattern(p);
        w.u16le(static_cast<unsigned>(packed.size() + 4)).u16le(static_cast<unsigned>(p.rows)).raw(packed);
    }
    for (const ImfInstrument& ins : spec.instruments) writeInstrument(w, ins);
    return w.take();
}

}  // namespace trv::test
