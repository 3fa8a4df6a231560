/*
 * Serialises an MdlSpec as a Digitrakker module: signature, version byte, then the chunks in the
 * sequence that spec.order names. Each chunk's body is built in full by its own function before
 * chunk() writes it, because the length comes first. Version 0x10 divides two layouts, which
 * differ in patterns, sample records and the presence of instruments. MdlTrackCode assembles the
 * track bytes stored by the track chunk, and packMdl8 and packMdl16 share BitWriter to compress
 * sample data.
 */
#include "support/mdl_writer.h"

#include <algorithm>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// Bits least significant first, bytes in order.
class BitWriter {
public:
    // Takes the low n bits of the value; higher ones are dropped.
    void bits(unsigned value, int n) {
        for (int i = 0; i < n; ++i) bit((value >> i) & 1u);
    }
    void bit(unsigned b) {
        // A zero byte is added whenever the previous one is full, so back() is valid from the
        // first bit on and unused bits at the end stay 0.
        if (count_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (b << (count_ % 8)));
        ++count_;
    }
    // A delta byte: sign, then a short (3-bit) or long (run of 16s and 4 bits) magnitude.
    void delta(std::uint8_t d) {
        const bool negative = d >= 0x80;
        // Negative deltas are complemented, not negated: 0xFF gives 0 and 0x80 gives 127, so both
        // signs share the range 0..127.
        const unsigned magnitude = negative ? (d ^ 0xFFu) : d;
        bit(negative ? 1 : 0);
        if (magnitude < 8) {
            bit(1);
            bits(magnitude, 3);
            return;
        }
        bit(0);
        // Magnitude 45 leaves 37 after the 8: two zero bits for the 16s, a 1 to end the run, then
        // 5 in four bits. The largest, 127, takes seven zeros.
        for (unsigned k = 0; k < (magnitude - 8) / 16; ++k) bit(0);
        bit(1);
        bits((magnitude - 8) % 16, 4);
    }
    // Ends the stream. The bit count is not reset, so the writer must not be used again
    // afterwards.
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

ByteWriter& chunk(ByteWriter& w, const std::string& id, const Bytes& data) {
    // The id must have two characters, and the length covers the data without this six-byte
    // header.
    return w.raw(id.substr(0, 2)).u32le(static_cast<std::uint32_t>(data.size())).raw(data);
}

Bytes infoChunk(const MdlSpec& s) {
    ByteWriter w;
    w.text(s.title, 32).text(s.composer, 20).u16le(static_cast<unsigned>(s.orders.size())).u16le(static_cast<unsigned>(s.restart));
    // The song's global volume at its full 255, as Digitrakker saves it.
    w.u8(255).u8(static_cast<unsigned>(s.speed)).u8(static_cast<unsigned>(s.tempo));
    // The table has 32 entries whatever the spec gives: missing ones become 0x80 and extra ones
    // are dropped.
    for (std::size_t k = 0; k < 32; ++k) w.u8(k < s.channelSettings.size() ? s.channelSettings[k] : 0x80);
    w.raw(s.orders);
    return w.take();
}

Bytes patternChunk(const MdlSpec& s) {
    ByteWriter w;
    w.u8(static_cast<unsigned>(s.patterns.size()));
    for (const MdlPattern& p : s.patterns) {
        // Newer patterns state their own track count, last row and name. Older ones are a bare
        // list of 32 track numbers, filled up with 0, so row count and name are lost there.
        if (s.version >= 0x10) {
            w.u8(static_cast<unsigned>(p.tracks.size())).u8(static_cast<unsigned>(p.lastRow)).text(p.name, 16);
            for (int t : p.tracks) w.u16le(static_cast<unsigned>(t));
        } else {
            for (std::size_t k = 0; k < 32; ++k) w.u16le(k < p.tracks.size() ? static_cast<unsigned>(p.tracks[k]) : 0);
        }
    }
    return w.take();
}

Bytes trackChunk(const MdlSpec& s) {
    ByteWriter w;
    w.u16le(static_cast<unsigned>(s.tracks.size()));
    for (const MdlTrackCode& t : s.tracks) w.u16le(static_cast<unsigned>(t.bytes().size())).raw(t.bytes());
    return w.take();
}

Bytes instrumentChunk(const MdlSpec& s) {
    ByteWriter w;
    w.u8(static_cast<unsigned>(s.instruments.size()));
    for (const MdlInstrument& ins : s.instruments) {
        w.u8(static_cast<unsigned>(ins.number)).u8(static_cast<unsigned>(ins.samples.size())).text(ins.name, 32);
        for (const MdlInstrumentSample& r : ins.samples) {
            w.u8(static_cast<unsigned>(r.sampleNumber))
                .u8(static_cast<unsigned>(r.lastKey))
                .u8(static_cast<unsigned>(r.volume));
            w.u8(static_cast<unsigned>(r.volumeEnvelope)).u8(static_cast<unsigned>(r.pan)).u8(static_cast<unsigned>(r.panEnvelope));
            w.u16le(static_cast<unsigned>(r.fadeout)).u8(static_cast<unsigned>(r.vibratoRate)).u8(static_cast<unsigned>(r.vibratoDepth));
            // The two zero bytes bring each sample record to 14 bytes.
            w.u8(static_cast<unsigned>(r.vibratoSweep)).u8(static_cast<unsigned>(r.vibratoWaveform)).u16le(0);
        }
    }
    return w.take();
}

std::uint32_t storedLength(const MdlSample& s) {
    // A length of 0 or more overrides the real one, which lets a spec describe a wrong length. The
    // default is the size before packing.
    return s.length >= 0 ? static_cast<std::uint32_t>(s.length) : static_cast<std::uint32_t>(s.data.size());
}

Bytes sampleInfoChunk(const MdlSpec& s) {
    ByteWriter w;
    w.u8(static_cast<unsigned>(s.samples.size()));
    for (const MdlSample& smp : s.samples) {
        w.u8(static_cast<unsigned>(smp.number)).text(smp.name, 32).text("file", 8);
        if (s.version >= 0x10) w.u32le(smp.rate);
        else w.u16le(smp.rate);
        w.u32le(storedLength(smp)).u32le(smp.loopStart).u32le(smp.loopLength);
        // Newer versions carry the volume in the instrument's sample record, so the byte here is
        // 0.
        w.u8(s.version >= 0x10 ? 0 : static_cast<unsigned>(smp.volume)).u8(static_cast<unsigned>(smp.flags));
    }
    return w.take();
}

Bytes envelopeChunk(const std::vector<MdlEnvelope>& envelopes) {
    ByteWriter w;
    w.u8(static_cast<unsigned>(envelopes.size()));
    for (const MdlEnvelope& e : envelopes) {
        w.u8(static_cast<unsigned>(e.number));
        for (std::size_t l = 0; l < 15; ++l) {
            // A record holds 15 points whatever the spec gives; missing ones are written as (0, 0)
            // and further ones ignored.
            const auto p = l < e.points.size() ? e.points[l] : std::pair<int, int>{0, 0};
            w.u8(static_cast<unsigned>(p.first)).u8(static_cast<unsigned>(p.second));
        }
        w.u8(static_cast<unsigned>(e.sustain)).u8(static_cast<unsigned>(e.loop));
    }
    return w.take();
}

Bytes sampleDataChunk(const MdlSpec& s) {
    ByteWriter w;
    for (const MdlSample& smp : s.samples) {
        // Bits 2 and 3 of the flags choose the storage: 0 raw, 1 packed as 8-bit, 2 packed as
        // 16-bit. Flags of 0x08 therefore give 2. Packed data is preceded by its packed size, raw
        // data is not.
        switch ((smp.flags >> 2) & 3) {
        case 0: w.raw(smp.data); break;
        case 1:
        case 2: {
            const Bytes packed = ((smp.flags >> 2) & 3) == 1 ? packMdl8(smp.data) : packMdl16(smp.data);
            w.u32le(static_cast<std::uint32_t>(packed.size())).raw(packed);
            break;
        }
        // Value 3 writes nothing, so the next sample's data follows directly.
        default: break;
        }
    }
    return w.take();
}

}  // namespace

// The low two bits are the operation and the upper six hold rows - 1, so rows runs from 1 to 64:
// skip(5) gives 0x10.
MdlTrackCode& MdlTrackCode::skip(int rows) { return raw(static_cast<std::uint8_t>(((rows - 1) << 2) | 0)); }
MdlTrackCode& MdlTrackCode::repeat(int rows) { return raw(static_cast<std::uint8_t>(((rows - 1) << 2) | 1)); }
// The row is stored without the - 1, so it ranges from 0 to 63.
MdlTrackCode& MdlTrackCode::copy(int row) { return raw(static_cast<std::uint8_t>((row << 2) | 2)); }
MdlTrackCode& MdlTrackCode::raw(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
}

MdlTrackCode& MdlTrackCode::data(const Data& d) {
    unsigned op = 3;
    const int fields[] = {d.note, d.instrument, d.volume, d.effects, d.param1, d.param2};
    // Bits 2 to 7 tell which fields follow, and the loop below must write them in the same order.
    // Note and volume alone give 0x17 and two bytes.
    for (int i = 0; i < 6; ++i)
        if (fields[i] >= 0) op |= 0x04u << i;
    raw(static_cast<std::uint8_t>(op));
    for (int v : fields)
        if (v >= 0) raw(static_cast<std::uint8_t>(v));
    return *this;
}

Bytes packMdl8(const Bytes& samples) {
    BitWriter w;
    std::uint8_t previous = 0;
    for (std::uint8_t v : samples) {
        // The difference wraps modulo 256: from 0x10 to 0x08 it is 0xF8, magnitude 7, which fits
        // the short five-bit code.
        w.delta(static_cast<std::uint8_t>(v - previous));
        previous = v;
    }
    return w.take();
}

Bytes packMdl16(const Bytes& samples) {
    BitWriter w;
    std::uint8_t previous = 0;
    // Low bytes are stored whole and just the high bytes as deltas. An odd byte at the end is left
    // out.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        w.bits(samples[i], 8);
        w.delta(static_cast<std::uint8_t>(samples[i + 1] - previous));
        previous = samples[i + 1];
    }
    return w.take();
}

Bytes buildMdl(const MdlSpec& spec) {
    ByteWriter w;
    w.raw("DMDL").u8(static_cast<unsigned>(spec.version));
    std::size_t extra = 0;
    for (const std::string& id : spec.order) {
        // An id may be repeated or left out to build unusual files, and an unknown one is skipped
        // silently.
        if (id == "IN") chunk(w, id, infoChunk(spec));
        else if (id == "PA") chunk(w, id, patternChunk(spec));
        else if (id == "TR") chunk(w, id, trackChunk(spec));
        else if (id == "II") {
            if (spec.version >= 0x10) chunk(w, id, instrumentChunk(spec));
        } else if (id == "IS") chunk(w, id, sampleInfoChunk(spec));
        else if (id == "VE") chunk(w, id, envelopeChunk(spec.volumeEnvelopes));
        else if (id == "PE") chunk(w, id, envelopeChunk(spec.panEnvelopes));
        else if (id == "SA") chunk(w, id, sampleDataChunk(spec));
        else if (id == "XX" && extra < spec.extra.size()) {
            // Each "XX" takes the next extra chunk with its own id; once they run out, it writes
            // nothing.
            chunk(w, spec.extra[extra].id, spec.extra[extra].data);
            ++extra;
        }
    }
    return w.take();
}

}  // namespace trv::test
