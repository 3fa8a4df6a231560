/*
 * Writes the module front to back in one pass, with no position patched afterwards. Lengths,
 * records and sample data follow the same sample order, which is what ties them together.
 * Overridden counts and lengths go in as given, so the header can disagree with the data behind
 * it.
 */
#include "support/sfx_writer.h"

#include <algorithm>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

// An override also decides whether the data is written: 100 bytes with a stored length of 2 are
// left out.
std::uint32_t storedLength(const SfxSample& s) {
    return s.length ? *s.length : static_cast<std::uint32_t>(s.data.size());
}

}  // namespace

Bytes buildSfx(const SfxSpec& spec) {
    const auto slot = [&](int i) -> const SfxSample* {
        return i < static_cast<int>(spec.samples.size()) ? &spec.samples[static_cast<std::size_t>(i)] : nullptr;
    };
    ByteWriter w;
    for (int i = 0; i < spec.sampleSlots; ++i) w.u32be(slot(i) ? storedLength(*slot(i)) : 0);
    w.text(spec.tag.value_or(spec.sampleSlots == 31 ? "SO31" : "SONG"), 4).u16be(static_cast<unsigned>(spec.timerDelay)).fill(14);
    for (int i = 0; i < spec.sampleSlots; ++i) {
        const SfxSample* s = slot(i);
        if (!s) {
            // An empty slot still takes the 30 bytes of a full record, keeping later ones in
            // place.
            w.fill(22).u16be(0).u8(0).u8(0).u16be(0).u16be(1);
            continue;
        }
        w.text(s->name, 22).u16be(storedLength(*s) / 2).u8(static_cast<unsigned>(s->finetune)).u8(static_cast<unsigned>(s->volume));
        w.u16be(static_cast<unsigned>(s->loopStart)).u16be(static_cast<unsigned>(s->loopLengthWords));
    }
    w.u8(static_cast<unsigned>(spec.songLength.value_or(static_cast<int>(spec.orders.size())))).u8(0);
    for (int i = 0; i < 128; ++i) w.u8(i < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(i)] : 0);
    // SoundFX 2.0 leaves 4 bytes before its patterns.
    if (spec.sampleSlots == 31) w.fill(4);

    // Orders {0, 2} give three patterns, the unplayed 1 included; an empty list gives one.
    const int highest = spec.orders.empty() ? 0 : *std::max_element(spec.orders.begin(), spec.orders.end());
    const int patterns = spec.patterns.value_or(highest + 1);
    for (int p = 0; p < patterns; ++p) {
        Bytes grid(64 * 4 * 4, 0);
        for (const SfxCell& c : spec.cells) {
            if (c.pattern != p || c.row >= 64 || c.channel >= 4) continue;
            const auto at = static_cast<std::size_t>((c.row * 4 + c.channel) * 4);
            // The instrument is split around the period: instrument 0x1F, period 0x1AC, effect 3
            // become 11 AC F3.
            grid[at] = static_cast<std::uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F));
            grid[at + 1] = static_cast<std::uint8_t>(c.period);
            grid[at + 2] = static_cast<std::uint8_t>(((c.instrument & 0x0F) << 4) | (c.effect & 0x0F));
            grid[at + 3] = static_cast<std::uint8_t>(c.param);
        }
        w.raw(grid);
    }
    // Samples of a word or less have no data in the file.
    for (const SfxSample& s : spec.samples)
        if (storedLength(s) > 2) w.raw(s.data);
    return w.take();
}

}  // namespace trv::test
