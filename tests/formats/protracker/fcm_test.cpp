// FC-M packed modules: what their layout stores beyond what the family's
// round trip shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/formats.h"
#include "support/amiga_packers.h"
#include "support/single_loader_run.h"
#include "support/mod_fixture.h"
#include "support/packer_members.h"

namespace trv {
namespace {

using test::ModFixture;

TEST(AmigaPackers, FcmFinetuneBeyondThreeQuartersMovesTheNote) {
    ModFixture f = test::packerSourceModule();
    // Opposite values on two instruments check both directions in one load.
    f.instruments[0].finetune = 4;
    f.instruments[1].finetune = -4;
    const auto run = test::runLoader(loadFcm, test::packFcm(test::parseMod(f.build())), test::LoaderSetup{.keepPatches = true});
    ASSERT_EQ(run->result, 0);
    // The references point into the module that run holds, so run has to outlive them.
    const SubInstrument& up = run->module.instruments[0].subInstruments[0];
    const SubInstrument& down = run->module.instruments[1].subInstruments[0];
    // Each finetune step is worth 16 units, so 4 gives 64 and -4 gives -64; the transpose takes
    // the opposite sign, -1 beside 64 and 1 beside -64.
    EXPECT_EQ(up.finetune, 64);
    EXPECT_EQ(up.transpose, -1);
    EXPECT_EQ(down.finetune, -64);
    EXPECT_EQ(down.transpose, 1);
}

}  // namespace
}  // namespace trv
