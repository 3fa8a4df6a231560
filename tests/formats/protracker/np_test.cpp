// NoisePacker modules: what their layout stores beyond what the family's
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

TEST(AmigaPackers, NoisePackerVolumeSlidesAreSigned) {
    ModFixture f = test::packerEventModule();
    f.set(0, 0, 0, ModCell{428, 1, 0xA, 0x04});
    f.set(0, 1, 0, ModCell{428, 1, 0xA, 0x30});
    const Bytes b = test::packNp(test::parseMod(f.build()), 3);
    // The table lists channels 3 down to 0, so the empty track (one unit)
    // is stored first, then channel 0's: effect 7 with 0xFC, then with 0x03.
    const std::size_t channel0At = 8 + 16 + 4 + 2 + 8 + 3;
    ASSERT_EQ(b[channel0At + 1] & 0x0F, 7);
    ASSERT_EQ(b[channel0At + 2], 0xFC);
    ASSERT_EQ(b[channel0At + 5], 0x03);
    const auto run = test::runLoader(loadNp, b);
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(run->options.moduleType, "NoisePacker v3");
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0), (Event{.note = 49, .instrument = 1, .effect = 0xA, .param = 0x04}));
    EXPECT_EQ(protracker::eventAt(run->module, 0, 1, 0), (Event{.note = 49, .instrument = 1, .effect = 0xA, .param = 0x30}));
}

}  // namespace
}  // namespace trv
