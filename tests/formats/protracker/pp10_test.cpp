// Pha Packer modules: what their layout stores beyond what the family's
// round trip shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/common/pattern_reader.h"
#include "formats/formats.h"
#include "support/amiga_packers.h"
#include "support/single_loader_run.h"
#include "support/mod_fixture.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AmigaPackers, PhaRepeatsCarryIntoTheNextPattern) {
    // Two patterns; every channel's event in row 0 repeats through row 62,
    // the one in row 63 twice more (rows 0 and 1 of the next pattern).
    Bytes b(960, 0);
    b[8] = 0x00, b[9] = 0x00, b[10] = 0x03, b[11] = 0xC0;   // the first sample's data at 960
    b[434] = 0, b[435] = 8;
    const auto event = [](Bytes& d, int instrument, int noteIndex, int effect, int param, int repeats) {
        d.insert(d.end(), {static_cast<std::uint8_t>(instrument), static_cast<std::uint8_t>(noteIndex * 2),
                           static_cast<std::uint8_t>(effect), static_cast<std::uint8_t>(param)});
        if (repeats > 0) d.insert(d.end(), {0xFF, static_cast<std::uint8_t>(255 - repeats)});
    };
    Bytes first, second;
    for (int k = 0; k < 4; ++k) event(first, 1, 1 + k, 0, 0, 62);
    for (int k = 0; k < 4; ++k) event(first, 2, 13, 0xC, 0x20 + k, 2);
    for (int k = 0; k < 4; ++k) event(second, 1, 25, 0, 0, 61);
    const std::size_t secondAt = 960 + first.size();
    b[448] = 0, b[449] = 0, b[450] = 0x03, b[451] = 0xC0;
    b[452] = 0, b[453] = 0, b[454] = static_cast<std::uint8_t>(secondAt >> 8), b[455] = static_cast<std::uint8_t>(secondAt);
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), second.begin(), second.end());
    const auto run = test::runLoader(loadPp10, b);
    ASSERT_EQ(run->result, 0);
    ASSERT_EQ(run->module.header.patternCount, 2);
    const Event late{.note = 49, .instrument = 2, .effect = 0xC, .param = 0x21};
    EXPECT_EQ(protracker::eventAt(run->module, 0, 62, 1).note, 38);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 63, 1), late);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 0, 1), late);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 1, 1), late);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 2, 1).note, 61);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 63, 1).note, 61);
}

}  // namespace
}  // namespace trv
