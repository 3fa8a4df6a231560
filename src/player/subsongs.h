#pragma once
// The songs of a module: the main one, from order 0, and every further
// sequence of orders that no earlier song reaches (a game's level tunes
// kept in one file, say).

#include <vector>

#include "model/module.h"
#include "model/options.h"

namespace trv {

struct Subsong {
    int firstOrder = 0;
    int durationMs = 0;
    SongScan scan;        // what the player needs to play this song
};

// Every song, the main one first; module.scan is left as it was.
std::vector<Subsong> findSubsongs(Module& module, const Options& options);

// Makes song `index` the one the player plays next: its scan and its
// first order. False (nothing changed) when there is no such song.
bool selectSubsong(Module& module, Options& options, int index);

}  // namespace trv
