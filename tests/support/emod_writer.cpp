/*
 * Turns an EmodSpec into an IFF file by building each chunk's payload in a writer of its own, then
 * wrapping them all in a FORM. Working from the inside out means each size is known before it has
 * to be written. The directory order links the parts: it sets the order of the grids in PATT, and
 * cells refer to it by index.
 */
#include "support/emod_writer.h"

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// Adds no pad byte, so an odd payload puts the next chunk at an odd offset.
void chunk(ByteWriter& w, const std::string& id, const Bytes& data) {
    w.raw(id).u32be(static_cast<std::uint32_t>(data.size())).raw(data);
}

}  // namespace

Bytes buildEmod(const EmodSpec& spec) {
    ByteWriter emic;
    emic.u16be(static_cast<unsigned>(spec.version)).text(spec.songName, 20).text(spec.composer, 20);
    emic.u8(static_cast<unsigned>(spec.tempo)).u8(static_cast<unsigned>(spec.samples.size()));
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        const EmodSample& s = spec.samples[i];
        // Counted in 16-bit words: 64 data bytes store 32, unless the spec overrides it.
        const int words = s.lengthWords.value_or(static_cast<int>(s.data.size() / 2));
        emic.u8(static_cast<unsigned>(i + 1)).u8(static_cast<unsigned>(s.volume)).u16be(static_cast<unsigned>(words));
        emic.text(s.name, 20).u8(s.looped ? 1 : 0).u8(static_cast<unsigned>(s.finetune));
        emic.u16be(static_cast<unsigned>(s.loopStartWords)).u16be(static_cast<unsigned>(s.loopLengthWords)).u32be(0);
    }
    emic.u8(0).u8(static_cast<unsigned>(spec.directory.size()));
    // Rows are stored minus one, so 64 becomes 63.
    for (const EmodPatternEntry& d : spec.directory)
        emic.u8(static_cast<unsigned>(d.number)).u8(static_cast<unsigned>(d.rows - 1)).text("pattern", 20).u32be(0);
    emic.u8(static_cast<unsigned>(spec.orders.size()));
    for (std::uint8_t o : spec.orders) emic.u8(o);

    ByteWriter patt;
    for (std::size_t entry = 0; entry < spec.directory.size(); ++entry) {
        const int rows = spec.directory[entry].rows;
        Bytes events(static_cast<std::size_t>(rows * 4 * 4), 0);
        // A zero note byte would be a real note, so empty events need 255 in their second byte.
        for (int k = 0; k < rows * 4; ++k) events[static_cast<std::size_t>(k * 4 + 1)] = 255;
        for (const EmodCell& c : spec.cells) {
            // Matches the directory index, not the pattern's number.
            if (c.entry != static_cast<int>(entry) || c.row >= rows || c.channel >= 4) continue;
            const auto at = static_cast<std::size_t>((c.row * 4 + c.channel) * 4);
            events[at] = static_cast<std::uint8_t>(c.instrument);
            events[at + 1] = static_cast<std::uint8_t>(c.note);
            events[at + 2] = static_cast<std::uint8_t>(c.effect);
            events[at + 3] = static_cast<std::uint8_t>(c.param);
        }
        patt.raw(events);
    }

    ByteWriter smp;
    for (const EmodSample& s : spec.samples) smp.raw(s.data);

    ByteWriter body;
    body.raw("EMOD");
    chunk(body, "EMIC", emic.bytes());
    // Leaving a chunk out does not change EMIC, which still lists its patterns or samples.
    if (spec.writePatterns) chunk(body, "PATT", patt.bytes());
    if (spec.writeSamples) chunk(body, "8SMP", smp.bytes());
    for (const auto& [id, data] : spec.extraChunks) chunk(body, id, data);

    ByteWriter w;
    // The FORM size covers the "EMOD" tag and the chunks, but not its own 8 bytes.
    w.raw("FORM").u32be(static_cast<std::uint32_t>(body.size())).raw(body.bytes());
    return w.take();
}

}  // namespace trv::test
