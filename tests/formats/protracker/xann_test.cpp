// XANN packed modules: what their layout stores beyond what the family's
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

TEST(AmigaPackers, XannExtendedCodeKeepsTheLowNibble) {
    ModFixture f = test::packerEventModule();
    f.set(0, 0, 0, ModCell{428, 1, 0xE, 0x15});
    Bytes b = test::packXann(test::parseMod(f.build()));
    ASSERT_EQ(b[1084 + 2] >> 2, 23);   // XANN's code for E1x
    b[1084 + 3] = 0x35;
    const auto run = test::runLoader(loadXann, b);
    ASSERT_EQ(run->result, 0);
    const Event& e = protracker::eventAt(run->module, 0, 0, 0);
    EXPECT_EQ(e.effect, 0xE);
    EXPECT_EQ(e.param, 0x15);
}

}  // namespace
}  // namespace trv
