/*
 * Writes a header with zeroed offsets, then the patterns, the sample offset table and the samples,
 * patching the header as positions become known. Three bases are in use: the sample area offset
 * counts from the file start, pattern offsets are 20 less than the file position, and sample
 * offsets count from the end of their table. Cells are first sorted by pattern, channel and row,
 * because each channel's 64 rows are stored together.
 */
#include "support/stim_fixture.h"

#include <tuple>

#include "support/byte_writer.h"

namespace trv::test {

namespace {

// The command is split over two bytes: instrument 3, command 13 and note 5 give 0x23, 0xC5, then
// the parameter. The first byte stays below 0x80, which leaves the top bit to mark skip bytes.
void writeEvent(ByteWriter& w, const StimCell& c) {
    w.u8(static_cast<unsigned>((c.command & 3) << 5 | (c.instrument & 0x1F)));
    w.u8(static_cast<unsigned>((c.command & 0x0C) << 4 | (c.note & 0x3F)));
    w.u8(static_cast<unsigned>(c.param));
}

// One channel's 64 rows: events, and a skip byte for each run of empty rows.
void writeChannel(ByteWriter& w, const std::map<int, StimCell>& rows, bool spellOut) {
    int row = 0;
    while (row < 64) {
        if (const auto it = rows.find(row); it != rows.end()) {
            writeEvent(w, it->second);
            ++row;
            continue;
        }
        if (spellOut) {
            w.u8(0).u8(0).u8(0);
            ++row;
            continue;
        }
        // The run stops at the next cell or at row 64 and is stored less one: a single row gives
        // 0x80, a whole empty channel 0xBF.
        int run = 1;
        while (row + run < 64 && !rows.contains(row + run)) ++run;
        w.u8(0x80 | static_cast<unsigned>(run - 1));
        row += run;
    }
}

}  // namespace

std::vector<std::uint8_t> buildStim(const StimSpec& spec) {
    ByteWriter w;
    w.raw("STIM");
    w.u32be(0);   // sample area, known later
    w.fill(8);
    w.u16be(static_cast<unsigned>(spec.sampleCount.value_or(static_cast<int>(spec.samples.size()))));
    w.u16be(static_cast<unsigned>(spec.songLength.value_or(static_cast<int>(spec.orders.size()))));
    w.u16be(static_cast<unsigned>(spec.patternCount.value_or(spec.patterns)));
    for (std::size_t i = 0; i < 128; ++i) w.u8(i < spec.orders.size() ? spec.orders[i] : 0);
    w.fill(64 * 4);

    std::map<std::tuple<int, int>, std::map<int, StimCell>> channels;   // (pattern, channel) -> row -> cell
    // A later cell at the same place replaces an earlier one.
    for (const StimCell& c : spec.cells) channels[{c.pattern, c.channel}][c.row] = c;
    // The header has room for 64 offsets; entries without a pattern stay 0.
    for (int p = 0; p < spec.patterns && p < 64; ++p) {
        // The first pattern starts at byte 406, so its stored offset is 386.
        w.put32be(kStimPatternOffsets + 4 * static_cast<std::size_t>(p), static_cast<std::uint32_t>(w.size() - 20));
        if (const auto raw = spec.rawPatterns.find(p); raw != spec.rawPatterns.end()) {
            w.raw(raw->second);
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            const auto it = channels.find({p, c});
            writeChannel(w, it != channels.end() ? it->second : std::map<int, StimCell>{}, spec.spellOutEmptyRows);
        }
    }

    w.put32be(kStimSampleAreaOffset, static_cast<std::uint32_t>(w.size()));
    std::uint32_t at = 0;
    for (const StimSample& s : spec.samples) {
        w.u32be(at);
        // Must match what the next loop writes: an 8-byte header plus data padded to whole words,
        // so 5 data bytes advance it by 14.
        at += 8 + static_cast<std::uint32_t>((s.data.size() + 1) / 2 * 2);
    }
    for (const StimSample& s : spec.samples) {
        const unsigned words = static_cast<unsigned>((s.data.size() + 1) / 2);
        w.u16be(words);
        // Keeps the low nibble, so -1 is stored as 0x0F.
        w.u8(static_cast<unsigned>(s.finetune) & 0x0F);
        w.u8(static_cast<unsigned>(s.volume));
        w.u16be(static_cast<unsigned>(s.loopStartWords));
        w.u16be(static_cast<unsigned>(s.loopLengthWords));
        auto data = s.data;
        data.resize(words * 2, 0);
        w.raw(data);
    }
    return w.take();
}

}  // namespace trv::test
