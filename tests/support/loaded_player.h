#pragma once
// Loads module bytes through the real load sequence with one loader, then
// plays the Module with the player flags the loader set, recording event
// words, voices and output in a PlayerHarness.

#include <cstdint>
#include <memory>
#include <vector>

#include "load/registry.h"
#include "model/options.h"
#include "support/player_harness.h"

namespace trv::test {

struct PlaySetup {
    int defaultFlags = Options{}.defaultFlags;   // as configured before the load
    int extraFlags = 0;                          // added to what the loader set
    std::vector<std::uint8_t> wave;              // patch data (see PlayerHarness)
};

struct LoadedPlay {
    int loadResult = 0;                          // loadModule's: the estimated ms, or < 0
    int playResult = 0;
    int loadedFlags = 0;                         // Options::flags after the load
    std::unique_ptr<PlayerHarness> player;       // null when the load failed
};

LoadedPlay loadAndPlay(LoaderFn loader, const std::vector<std::uint8_t>& bytes, const PlaySetup& setup = {});

}  // namespace trv::test
