#pragma once
// Walks the song once without sound: the playing time and the state at the
// entry of every order.

#include <array>
#include <vector>

#include "model/module.h"
#include "model/options.h"

namespace trv {

// Fills module.scan and returns the estimated playing time in milliseconds.
int scanSong(Module& module, const Options& options);

// Rows that some song has played, per order position (an order whose
// pattern has no rows keeps one entry).
using RowsPlayed = std::array<std::vector<bool>, kOrderListLength>;

// Scans the song that starts at `firstOrder` (row 0) as scanSong does,
// except that a row `played` holds already ends it as well: a song that
// runs into another ends where that one takes over. Adds the rows it plays
// to `played`; fills module.scan and returns the time in milliseconds.
// `rowsScanned` carries the rows scanned so far from one song to the next:
// the songs of one module share the bound a single scan has.
int scanSongFrom(Module& module, const Options& options, int firstOrder, RowsPlayed& played, int& rowsScanned);

}  // namespace trv
