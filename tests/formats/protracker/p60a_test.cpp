// The Player 6.0A modules and the fixture encoder that packs them: what
// their layout stores beyond what the family's round trip shows.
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

using test::ModFixture;
using Bytes = std::vector<std::uint8_t>;
using test::p60aFit;

TEST(AmigaPackers, P60aEncoderUsesEveryUnitKind) {
    ModFixture f = test::packerSourceModule();
    p60aFit(f);
    test::P60aUse used;
    test::packP60a(test::parseMod(f.build()), &used);
    EXPECT_GT(used.backReferences, 0);
    EXPECT_GT(used.repeats + used.emptyRuns, 0);
    EXPECT_GT(used.emptyRuns, 0);
    EXPECT_GT(used.sampleCopies, 0);
    EXPECT_GT(used.sharedTracks, 0);
}

TEST(AmigaPackers, P60aUnits) {
    // Header for one pattern of one sample; the track of channel 0 is the
    // given units, the other channels an empty run of 64 rows.
    const auto load60 = [](std::vector<std::uint8_t> units) {
        std::vector<std::uint8_t> empty64 = {0xFF, 0, 0, 63};
        std::vector<std::uint8_t> data = units;
        const int emptyAt = static_cast<int>(data.size());
        data.insert(data.end(), empty64.begin(), empty64.end());
        const int tables = 4 + 6 + 8;
        const int sampleAt = tables + 1 + 1 + static_cast<int>(data.size());
        Bytes b = {static_cast<std::uint8_t>(sampleAt >> 8), static_cast<std::uint8_t>(sampleAt), 1, 1, 0, 2, 0, 64, 0xFF, 0xFF};
        for (int k = 0; k < 4; ++k) {
            const int o = k == 0 ? 0 : emptyAt;
            b.push_back(static_cast<std::uint8_t>(o >> 8));
            b.push_back(static_cast<std::uint8_t>(o));
        }
        b.push_back(0);
        b.push_back(0xFF);
        b.insert(b.end(), data.begin(), data.end());
        b.insert(b.end(), {1, 2, 3, 4});
        return test::runLoader(loadP60a, b);
    };
    {
        // An event without note, instrument 1, effect 2, parameter 3, and 3 copies.
        const auto run = load60({0xFF, 0x12, 0x03, 0xFD, 0xFF, 0, 0, 59});
        ASSERT_EQ(run->result, 0);
        for (int row = 0; row < 5; ++row) {
            const Event& e = protracker::eventAt(run->module, 0, row, 0);
            const Event want = row < 4 ? Event{.instrument = 1, .effect = 2, .param = 3} : Event{};
            EXPECT_EQ(e, want) << "row " << row;
        }
    }
    {
        // Two units, then a back reference to both: rows 2 and 3 repeat rows 0 and 1.
        const auto run = load60({0x02, 0x10, 0x00, 0x04, 0x10, 0x00, 0x80, 0x01, 0x00, 0x0A, 0xFF, 0, 0, 59});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 2, 0), protracker::eventAt(run->module, 0, 0, 0));
        EXPECT_EQ(protracker::eventAt(run->module, 0, 3, 0), protracker::eventAt(run->module, 0, 1, 0));
        EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0).note, 37);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 1, 0).note, 38);
    }
    {
        // A pattern break on row 1 ends the track there.
        const auto run = load60({0x02, 0x10, 0x00, 0x02, 0x1D, 0x00, 0x02, 0x10, 0x00, 0xFF, 0, 0, 60});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 1, 0).effect, 0xD);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 2, 0), Event{});
    }
    {
        // A back reference before the pattern data is not followed.
        const auto run = load60({0x80, 0x05, 0x01, 0x00, 0xFF, 0, 0, 63});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0), Event{});
    }
}

}  // namespace
}  // namespace trv
