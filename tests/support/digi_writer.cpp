/*
 * Writes a DigiSpec out as one DIGI Booster file in a single front-to-back pass. buildDigi emits
 * the header, where sample fields go column by column (31 lengths, then 31 loop starts and so on),
 * then the patterns, then the sample bytes. Each pattern is first gathered into a row-by-row grid,
 * which the plain and packed branches read in their own order. Values are cut to their field width
 * without range checks.
 */
#include "support/digi_writer.h"

#include <array>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

constexpr int kSamples = 31;
constexpr int kRows = 64;

// The override changes only the number in the header; the data section still writes all of s.data.
std::uint32_t storedLength(const DigiSample& s) {
    return s.length ? *s.length : static_cast<std::uint32_t>(s.data.size());
}

// Null marks an unused slot, which the header loops store as zeros or an empty name.
const DigiSample* sampleAt(const DigiSpec& spec, int i) {
    return i < static_cast<int>(spec.samples.size()) ? &spec.samples[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace

Bytes buildDigi(const DigiSpec& spec) {
    ByteWriter w;
    w.text("DIGI Booster module", 20).text(spec.version, 4).u8(0);
    w.u8(static_cast<unsigned>(spec.channels)).u8(spec.packed ? 1 : 0).fill(19);
    // Both counts are stored minus one, so the spec needs at least one pattern and one order; two
    // orders store 1.
    w.u8(static_cast<unsigned>(spec.patterns - 1)).u8(static_cast<unsigned>(spec.orders.size() - 1));
    for (int i = 0; i < 128; ++i) w.u8(i < static_cast<int>(spec.orders.size()) ? spec.orders[static_cast<std::size_t>(i)] : 0);
    for (int i = 0; i < kSamples; ++i) w.u32be(sampleAt(spec, i) ? storedLength(*sampleAt(spec, i)) : 0);
    for (int i = 0; i < kSamples; ++i) w.u32be(sampleAt(spec, i) ? sampleAt(spec, i)->loopStart : 0);
    for (int i = 0; i < kSamples; ++i) w.u32be(sampleAt(spec, i) ? sampleAt(spec, i)->loopLength : 0);
    for (int i = 0; i < kSamples; ++i) w.u8(sampleAt(spec, i) ? static_cast<unsigned>(sampleAt(spec, i)->volume) : 0);
    for (int i = 0; i < kSamples; ++i) w.u8(sampleAt(spec, i) ? static_cast<unsigned>(sampleAt(spec, i)->finetune) : 0);
    w.text(spec.title, 32);
    for (int i = 0; i < kSamples; ++i) w.text(sampleAt(spec, i) ? sampleAt(spec, i)->name : "", 30);

    for (int p = 0; p < spec.patterns; ++p) {
        // The grid of this pattern, one 4-byte event per row and channel.
        std::vector<std::array<std::uint8_t, 4>> grid(static_cast<std::size_t>(kRows * spec.channels));
        std::vector<bool> present(grid.size(), false);
        for (const DigiCell& c : spec.cells) {
            // Cells past the grid are dropped; if two cells share a place, the later one wins.
            if (c.pattern != p || c.row >= kRows || c.channel >= spec.channels) continue;
            const auto at = static_cast<std::size_t>(c.row * spec.channels + c.channel);
            // Period 428 (0x1AC), instrument 1, effect 0xA, param 4 becomes 01 AC 1A 04.
            grid[at] = {static_cast<std::uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F)), static_cast<std::uint8_t>(c.period),
                        static_cast<std::uint8_t>(((c.instrument & 0x0F) << 4) | (c.effect & 0x0F)), static_cast<std::uint8_t>(c.param)};
            // Kept apart from the bytes so that an all-zero cell still gets a packed event.
            present[at] = true;
        }
        if (!spec.packed) {
            // Plain patterns hold one channel's 64 rows after another's.
            for (int c = 0; c < spec.channels; ++c)
                for (int row = 0; row < kRows; ++row) {
                    const auto& e = grid[static_cast<std::size_t>(row * spec.channels + c)];
                    w.u8(e[0]).u8(e[1]).u8(e[2]).u8(e[3]);
                }
            continue;
        }
        ByteWriter masks, events;
        int count = 0;
        for (int row = 0; row < kRows; ++row) {
            unsigned mask = 0;
            for (int c = 0; c < spec.channels && c < 8; ++c) {
                const auto at = static_cast<std::size_t>(row * spec.channels + c);
                if (!present[at]) continue;
                // Channel 0 is the top bit, so channel 2 gives 0x20.
                mask |= 0x80u >> c;
                events.u8(grid[at][0]).u8(grid[at][1]).u8(grid[at][2]).u8(grid[at][3]);
                ++count;
            }
            masks.u8(mask);
        }
        // The size counts the 64 mask bytes and 4 per event, but not itself: one event gives 68.
        w.u16be(static_cast<unsigned>(kRows + 4 * count + spec.packedSizeError)).raw(masks.bytes()).raw(events.bytes());
    }
    for (const DigiSample& s : spec.samples) w.raw(s.data);
    return w.take();
}

}  // namespace trv::test
