// Promizer modules: orders numbered by offset, the event stream: what their
// layout stores beyond what the family's round trip shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/formats.h"
#include "formats/protracker/promizer.h"
#include "support/amiga_packers.h"
#include "support/single_loader_run.h"
#include "support/mod_fixture.h"
#include "support/packer_members.h"

namespace trv {
namespace {

using test::ModCell;
using test::ModFixture;
using test::ramp;

TEST(AmigaPackers, PromizerOrdersAreNumberedByOffset) {
    const std::uint32_t offsets[] = {2048, 0, 1024, 0};
    const auto n = protracker::numberByValue(offsets);
    EXPECT_EQ(n.patternCount, 3u);
    EXPECT_EQ(n.orders, (std::vector<std::uint8_t>{2, 0, 1, 0}));
}

TEST(AmigaPackers, PromizerStreamEndsAPatternAtItsBreak) {
    ModFixture f;
    f.title.clear();
    f.songLength = 2;
    f.orders = {0, 1};
    f.sample(0, ramp(16, 9));
    f.set(0, 10, 0, ModCell{428, 1, 0, 0});
    f.set(0, 10, 1, ModCell{0, 0, 0xD, 0});
    f.set(1, 0, 0, ModCell{214, 1, 0, 0});
    // The stream stops at the break: the next index read is pattern 1's
    // first, and the rest of pattern 0 stays empty.
    const auto run = test::runLoader(loadPm18, test::packPromizerStream(test::parseMod(f.build()), true));
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 10, 1).effect, 0xD);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 0, 0).note, 61);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 10, 2), Event{});
    EXPECT_EQ(protracker::eventAt(run->module, 0, 11, 0), Event{});
}

}  // namespace
}  // namespace trv
