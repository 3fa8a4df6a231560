/*
 * Serialises an M15Fixture in file order: title, 15 instrument records, order table, patterns,
 * sample data and trailer. Header fields are written as set, and sample() keeps an instrument's
 * length in step with its data.
 */
#include "support/m15_writer.h"

#include <algorithm>

#include "support/byte_writer.h"

namespace trv::test {

M15Fixture& M15Fixture::sample(int index, std::vector<std::uint8_t> bytes, std::string name) {
    auto& inst = instruments.at(static_cast<std::size_t>(index));
    // Rounds up to words: 5 bytes give 3 words, and build pads the data to 6. An index outside
    // 0..14 throws.
    inst.lengthWords = static_cast<int>((bytes.size() + 1) / 2);
    inst.data = std::move(bytes);
    inst.name = std::move(name);
    return *this;
}

int M15Fixture::impliedPatterns() const {
    int highest = 0;
    // Orders past the 128 stored ones do not count. An empty list still implies one pattern.
    for (std::size_t i = 0; i < std::min<std::size_t>(orders.size(), 128); ++i) highest = std::max<int>(highest, orders[i]);
    return highest + 1;
}

std::vector<std::uint8_t> M15Fixture::build() const {
    ByteWriter w;
    w.text(title, 20);
    for (const auto& inst : instruments) {
        w.text(inst.name, 22);
        w.u16be(static_cast<unsigned>(inst.lengthWords));
        w.u8(static_cast<unsigned>(inst.finetuneByte));
        w.u8(static_cast<unsigned>(inst.volume));
        w.u16be(static_cast<unsigned>(inst.loopStartBytes));
        w.u16be(static_cast<unsigned>(inst.loopLengthWords));
    }
    w.u8(static_cast<unsigned>(songLength));
    w.u8(static_cast<unsigned>(restartByte));
    for (std::size_t i = 0; i < 128; ++i) w.u8(i < orders.size() ? orders[i] : 0);

    // Cells in patterns at or above this count are not written.
    const int patterns = patternsWritten.value_or(impliedPatterns());
    for (int p = 0; p < patterns; ++p)
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < 4; ++ch) {
                ModCell c;
                if (auto it = cells.find({p, row, ch}); it != cells.end()) c = it->second;
                // The instrument number is split around the period: instrument 0x12, period 0x1AC,
                // effect 0xC and parameter 0x20 become 11 AC 2C 20 in hex.
                w.u8((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F));
                w.u8(c.period & 0xFF);
                w.u8(((c.instrument & 0x0F) << 4) | (c.effect & 0x0F));
                w.u8(c.param & 0xFF);
            }

    for (const auto& inst : instruments) {
        auto bytes = inst.data;
        // lengthWords decides the size, so a length set by hand cuts or pads the data and the next
        // sample starts where the header implies.
        bytes.resize(static_cast<std::size_t>(inst.lengthWords) * 2, 0);
        w.raw(bytes);
    }
    w.raw(trailer);
    return w.take();
}

}  // namespace trv::test
