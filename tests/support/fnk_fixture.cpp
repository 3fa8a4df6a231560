/*
 * Writes a Funktracker file in one pass: header, a full grid of 3-byte events, then sample data.
 * The pattern count comes from the orders and the channel count from the digit text unless the
 * spec or bad digits say otherwise, and those two numbers fix how many events follow.
 */
#include "support/fnk_fixture.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "support/byte_writer.h"

namespace trv::test {

// "04" gives 4; text of another length or with a non-digit gives 8.
int FnkSpec::channels() const {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (channelDigits.size() == 2 && digit(channelDigits[0]) && digit(channelDigits[1]))
        return (channelDigits[0] - '0') * 10 + (channelDigits[1] - '0');
    return 8;
}

std::vector<std::uint8_t> buildFnk(const FnkSpec& spec) {
    ByteWriter w;
    w.text(spec.signature, 4);
    w.u8(0).u8(0).u8(0).u8(static_cast<unsigned>(spec.tempoByte));
    w.fill(4);
    w.text(spec.format, 2);
    w.text(spec.channelDigits, 2);
    w.u8(0);
    for (std::size_t i = 0; i < 256; ++i) w.u8(i < spec.orders.size() ? spec.orders[i] : 0xFF);
    for (const std::uint8_t row : spec.breakRows) w.u8(row);
    for (std::size_t i = 0; i < 64; ++i) {
        // Unused slots take the defaults, so their loop start is stored as 0xFFFFFFFF (-1).
        const FnkInstrument ins = i < spec.instruments.size() ? spec.instruments[i] : FnkInstrument{};
        w.text(ins.name, 19);
        w.u32le(static_cast<std::uint32_t>(ins.loopStart));
        w.u32le(ins.length.value_or(static_cast<std::uint32_t>(ins.data.size())));
        w.u8(static_cast<unsigned>(ins.volume));
        w.u8(static_cast<unsigned>(ins.pan));
        w.fill(3);
    }

    // 0xFF ends the order list and is no pattern number. Orders {0, 2} give 3 patterns, and an
    // empty list gives 1.
    int highest = 0;
    for (const std::uint8_t o : spec.orders)
        if (o != 0xFF) highest = std::max<int>(highest, o);
    const int patterns = spec.patterns.value_or(highest + 1);
    const int channels = spec.channels();
    // Keyed by place: a later duplicate replaces an earlier cell, and cells outside the grid are
    // not looked up.
    std::map<std::tuple<int, int, int>, FnkCell> cells;
    for (const FnkCell& c : spec.cells) cells[{c.pattern, c.row, c.channel}] = c;
    for (int p = 0; p < patterns; ++p)
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < channels; ++ch) {
                const auto it = cells.find({p, row, ch});
                if (it == cells.end()) {
                    w.u8(0xFF).u8(0x00).u8(0x00);
                    continue;
                }
                const FnkCell& c = it->second;
                // Note 36 with instrument 1 and no effect becomes 90 10 and then the param.
                w.u8(static_cast<unsigned>((c.note & 0x3F) << 2 | ((c.instrument >> 4) & 3)));
                w.u8(static_cast<unsigned>((c.instrument & 0x0F) << 4 | (c.effect & 0x0F)));
                w.u8(static_cast<unsigned>(c.param));
            }

    // Shorter data is left out, though the header still stores its length.
    for (const FnkInstrument& ins : spec.instruments)
        if (ins.data.size() > 2) w.raw(ins.data);
    return w.take();
}

}  // namespace trv::test
