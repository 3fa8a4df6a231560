// Heatseeker modules: what their layout stores beyond what the family's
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

TEST(AmigaPackers, HeatseekerRunsOfEmptyRowsAndTrackCopies) {
    Bytes b(378, 0);
    b[248] = 1;
    b[249] = 0x7F;
    const auto unit = [&b](std::initializer_list<std::uint8_t> u) { b.insert(b.end(), u); };
    unit({0x01, 0xAC, 0x1C, 0x09});   // channel 0: C-3 (428), instrument 1, C09
    unit({0x80, 0x00, 0x00, 0x03});   // rows 1 to 4 empty
    unit({0x00, 0xD6, 0x10, 0x00});   // row 5: period 214, instrument 1
    unit({0x80, 0x00, 0x00, 57});     // the rest
    unit({0x10, 0x71, 0x20, 0x00});   // channel 1: period 113, instrument 0x12
    unit({0x80, 0x00, 0x00, 62});
    unit({0xC0, 0x00, 0x00, 0x04});   // channel 2: a copy of pattern 0, channel 1
    unit({0xC0, 0x00, 0x00, 0x0C});   // channel 3: a copy of itself is not followed
    const auto run = test::runLoader(loadCrb, b);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0), (Event{.note = 49, .instrument = 1, .effect = 0xC, .param = 9}));
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(protracker::eventAt(run->module, 0, row, 0), Event{});
    EXPECT_EQ(protracker::eventAt(run->module, 0, 5, 0).note, 61);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 1), (Event{.note = 72, .instrument = 0x12}));
    EXPECT_EQ(m.tracks[2], m.tracks[1]);
    EXPECT_EQ(m.tracks[3], Track(64));
}

}  // namespace
}  // namespace trv
