/*
 * Loads a module in a temporary LoadSequenceHarness, then moves it into a PlayerHarness that
 * outlives the load and plays it there.
 */
#include "support/loaded_player.h"

#include "support/load_sequence_harness.h"

namespace trv::test {

LoadedPlay loadAndPlay(LoaderFn loader, const std::vector<std::uint8_t>& bytes, const PlaySetup& setup) {
    LoadedPlay out;
    LoadSequenceHarness load(loader);
    load.options.defaultFlags = setup.defaultFlags;
    out.loadResult = load.load(bytes);
    if (out.loadResult < 0) return out;
    out.loadedFlags = load.options.flags;
    out.player = std::make_unique<PlayerHarness>(std::move(load.module), load.options.flags | setup.extraFlags, setup.wave);
    // The player has its own options, so the values the load left behind are carried over before
    // play starts.
    out.player->options.c4Rate = load.options.c4Rate;
    out.player->options.maxVolume = load.options.maxVolume;
    out.player->options.volumeTable = load.options.volumeTable;
    out.playResult = out.player->play();
    return out;
}

}  // namespace trv::test
