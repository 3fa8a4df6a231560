// AC1D packed modules: what their layout stores beyond what the family's
// round trip shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/common/pattern_reader.h"
#include "formats/formats.h"
#include "support/amiga_packers.h"
#include "support/single_loader_run.h"
#include "support/mod_fixture.h"
#include "support/packer_members.h"

namespace trv {
namespace {

using test::ModCell;
using test::ModFixture;
using Bytes = std::vector<std::uint8_t>;

TEST(AmigaPackers, Ac1dRunOfEmptyRowsIncludesTheCurrentOne) {
    ModFixture f = test::packerEventModule();
    f.set(0, 0, 0, ModCell{856, 1, 0xC, 9});
    f.set(0, 5, 0, ModCell{428, 1, 0, 0});
    Bytes b = test::packAc1d(test::parseMod(f.build()));
    // Channel 0 after the 12-byte pattern header: the event, then 0x84 for rows 1..4.
    ASSERT_EQ(b[896 + 12 + 3], 0x84);
    const auto run = test::runLoader(loadAc1d, b);
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 5, 0).note, 49);
    for (int row = 1; row < 5; ++row) EXPECT_EQ(protracker::eventAt(run->module, 0, row, 0), Event{});
    // A run of 0 rows still moves on instead of reading the same row forever.
    b[896 + 12 + 3] = 0x80;
    EXPECT_EQ(test::runLoader(loadAc1d, b)->result, 0);
}

}  // namespace
}  // namespace trv
