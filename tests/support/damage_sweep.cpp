/*
 * Loads the undamaged fixture first, then each mutant, and plays one in 97 of those that load, so
 * that damaged data reaches the player as well as the loader.
 */
#include "support/damage_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/flags.h"
#include "support/mutations.h"
#include "support/player_harness.h"
#include "support/single_loader_run.h"

namespace trv::test {

void expectMutantsLoadOrAreRefused(LoaderFn loader, const std::vector<std::uint8_t>& original,
                                   const DamageSweep& sweep) {
    ASSERT_EQ(runLoader(loader, original)->result, ld::Loaded);
    MutationPlan plan;
    plan.denseHeader = std::min(original.size(), sweep.denseHeaderBytes);
    // n counts the mutants loaded so far, so refused ones do not use up a turn: playback falls on
    // n = 0, 97, 194, 291 and so on.
    int loaded = 0, played = 0, n = 0;
    forEachMutation(original, plan, [&](const std::string& label, const Bytes& damaged) {
        // Some mutants also keep their patches, so the patch store sees damaged samples.
        const auto run = runLoader(loader, damaged, {.keepPatches = n % 7 == 0});
        const bool ok = std::find(sweep.accepted.begin(), sweep.accepted.end(), run->result) != sweep.accepted.end();
        EXPECT_TRUE(ok) << label << ": " << run->result;
        if (run->result != ld::Loaded) return;
        ++loaded;
        if (n++ % 97 != 0) return;
        PlayerHarness player(std::move(run->module), run->options.flags | flags::Interpolate);
        player.options.maxVolume = run->options.maxVolume;
        EXPECT_EQ(player.play(), 0) << label;
        ++played;
    });
    EXPECT_GT(loaded, sweep.minLoaded);
    // At least 4 must have played, which takes 292 loaded mutants even when minLoaded is lower.
    EXPECT_GT(played, 3);
}

}  // namespace trv::test
