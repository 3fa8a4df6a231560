/*
 * Chunks are strung together behind one FORM header in the order the caller lists them. The
 * helpers lay out the data of the usual chunks and may attach a stored size; buildPt3 works out a
 * missing one. A stored size changes only the number in the header, not the bytes that follow.
 */
#include "support/pt3_writer.h"

#include "support/byte_writer.h"

namespace trv::test {

std::vector<std::uint8_t> buildPt3(const Pt3Spec& spec) {
    ByteWriter w;
    w.raw("FORM").u32be(0).text(spec.formType, 4);
    for (const Pt3Chunk& c : spec.chunks) {
        w.text(c.id, 4).u32be(c.storedSize.value_or(static_cast<std::uint32_t>(c.data.size() + 8)));
        w.raw(c.data);
    }
    // Known only once the chunks are written; it leaves out the first 8 bytes, so a lone 18-byte
    // VERS chunk gives 22.
    w.put32be(4, static_cast<std::uint32_t>(w.size() - 8));
    return w.take();
}

Pt3Chunk pt3Version(const std::string& version) {
    ByteWriter w;
    w.u32be(0).text(version, 6);
    // Protracker 3 counts the form type before the chunk into the first
    // chunk's size: 4 bytes more than the chunk holds.
    const auto stored = static_cast<std::uint32_t>(w.size() + 8 + 4);
    return {"VERS", w.take(), stored};
}

Pt3Chunk pt3Info(const std::string& name, std::array<int, 3> date, std::array<int, 3> time,
                 std::array<int, 3> playingTime, Pt3Timing timing) {
    ByteWriter w;
    w.text(name, 32).u16be(31).u16be(0).u16be(0).u16be(64);
    w.u16be(static_cast<unsigned>(timing.tempo)).u16be(static_cast<unsigned>(timing.flags));
    for (int v : date) w.u16be(static_cast<unsigned>(v));
    for (int v : time) w.u16be(static_cast<unsigned>(v));
    for (int v : playingTime) w.u16be(static_cast<unsigned>(v));
    // Ends the record at 68 bytes, stored as 76.
    w.fill(6);
    return {"INFO", w.take(), {}};
}

Pt3Chunk pt3Comment(const std::string& text) {
    ByteWriter w;
    w.raw(text);
    return {"CMNT", w.take(), {}};
}

Pt3Chunk pt3Body(std::vector<std::uint8_t> modBody) { return {"PTDT", std::move(modBody), {}}; }

}  // namespace trv::test
