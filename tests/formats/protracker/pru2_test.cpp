// ProRunner 2 modules: what their layout stores beyond what the family's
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

TEST(AmigaPackers, Pru2RepeatsTheLastFullEventOfAnyChannel) {
    // One pattern: row 0 channel 1 a full event, channel 2 "again", the rest empty.
    Bytes b(770, 0);
    b[0] = 'S', b[1] = 'N', b[2] = 'T', b[3] = '!';
    b[256] = 1;
    for (int row = 0; row < 64; ++row)
        for (int k = 0; k < 4; ++k) {
            if (row == 0 && k == 1) {
                b.insert(b.end(), {0x03, 0x2A, 0x05});
            } else if (row == 0 && k == 2) {
                b.push_back(0xC0);
            } else {
                b.push_back(0x80);
            }
        }
    const auto run = test::runLoader(loadPru2, b);
    ASSERT_EQ(run->result, 0);
    const Event& full = protracker::eventAt(run->module, 0, 0, 1);
    EXPECT_EQ(full, (Event{.note = 37, .instrument = 5, .effect = 0xA, .param = 5}));
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 2), full);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 3), Event{});
}

}  // namespace
}  // namespace trv
