/*
 * Writes an Oktalyzer module as a signature followed by chunks, each an id, a big-endian length
 * and its data. Song-wide chunks come first, then one PBOD per pattern and the sample bodies. SBOD
 * chunks carry no sample number, so their order must follow the SAMP records.
 */
#include "support/okt_writer.h"

#include "support/byte_writer.h"

namespace trv::test {
namespace {

void chunk(ByteWriter& w, const std::string& id, const Bytes& data) {
    w.raw(id).u32be(static_cast<std::uint32_t>(data.size())).raw(data);
}

Bytes word(int v) {
    ByteWriter w;
    w.u16be(static_cast<unsigned>(v));
    return w.take();
}

// Used both for the SAMP record and to decide whether an SBOD follows, so the two agree.
std::uint32_t storedLength(const OktSample& s) {
    return s.length ? *s.length : static_cast<std::uint32_t>(s.data.size());
}

}  // namespace

// A nonzero layout word counts as two channels: 1, 0, 0, 1 gives 6.
int oktChannels(const OktSpec& spec) {
    int n = 0;
    for (int w : spec.channelLayout) n += w != 0 ? 2 : 1;
    return n;
}

Bytes buildOkt(const OktSpec& spec) {
    const int channels = oktChannels(spec);
    ByteWriter w;
    w.raw("OKTASONG");

    ByteWriter cmod;
    for (int v : spec.channelLayout) cmod.u16be(static_cast<unsigned>(v));
    chunk(w, "CMOD", cmod.bytes());

    ByteWriter samp;
    for (const OktSample& s : spec.samples)
        samp.text(s.name, 20).u32be(storedLength(s)).u16be(static_cast<unsigned>(s.loopStart))
            .u16be(static_cast<unsigned>(s.loopLength)).u16be(static_cast<unsigned>(s.volume)).u16be(static_cast<unsigned>(s.mode));
    chunk(w, "SAMP", samp.bytes());

    chunk(w, "SPEE", word(spec.speed));
    // An override changes only the stored number; all patterns are still written below.
    chunk(w, "SLEN", word(spec.patternCount.value_or(static_cast<int>(spec.patternRows.size()))));
    chunk(w, "PLEN", word(spec.songLength.value_or(static_cast<int>(spec.orders.size()))));
    Bytes orders(128, 0);
    for (std::size_t i = 0; i < spec.orders.size() && i < orders.size(); ++i) orders[i] = spec.orders[i];
    chunk(w, "PATT", orders);

    for (std::size_t p = 0; p < spec.patternRows.size(); ++p) {
        const int rows = spec.patternRows[p];
        // Two bytes of row count, then 4 per event: 64 rows on 4 channels make 1026.
        Bytes body(2 + static_cast<std::size_t>(rows * channels * 4), 0);
        body[0] = static_cast<std::uint8_t>(rows >> 8);
        body[1] = static_cast<std::uint8_t>(rows);
        for (const OktCell& c : spec.cells) {
            if (c.pattern != static_cast<int>(p) || c.row >= rows || c.channel >= channels) continue;
            // Row 1, channel 2 of 4 starts at 2 + (4 + 2) * 4 = 26.
            const std::size_t at = 2 + static_cast<std::size_t>((c.row * channels + c.channel) * 4);
            body[at] = static_cast<std::uint8_t>(c.note);
            body[at + 1] = static_cast<std::uint8_t>(c.sample);
            body[at + 2] = static_cast<std::uint8_t>(c.effect);
            body[at + 3] = static_cast<std::uint8_t>(c.param);
        }
        chunk(w, "PBOD", body);
    }
    // A stored length of 0 means no body, even if the sample has data.
    for (const OktSample& s : spec.samples)
        if (storedLength(s) != 0) chunk(w, "SBOD", s.data);
    for (const auto& [id, data] : spec.extraChunks) chunk(w, id, data);
    return w.take();
}

}  // namespace trv::test
