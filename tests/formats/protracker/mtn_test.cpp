// SoundTracker 2.6 and Ice Tracker modules (MTN): what their layout stores
// beyond what the family's round trip shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/amiga_packers.h"
#include "support/single_loader_run.h"
#include "support/mod_fixture.h"
#include "support/packer_members.h"

namespace trv {
namespace {

TEST(AmigaPackers, MtnStoresSharedTracksOnceAndNamesItsTracker) {
    const auto parsed = test::parseMod(test::packerSourceModule().build());
    for (bool ice : {false, true}) {
        const auto run = test::runLoader(loadMtn, test::packMtn(parsed, ice), 1);
        const std::string report = run->reportText();
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(run->module.header.patternCount, 4);   // one per song position
        EXPECT_EQ(run->module.header.trackCount, 7);     // patterns 0 and 1 share their one empty track
        EXPECT_NE(report.find(ice ? "Tracker name   : Ice Tracker\n" : "Tracker name   : Soundtracker\n"), std::string::npos)
            << report;
        EXPECT_NE(report.find("Stored tracks  : 7 .\n"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace trv
