#include "player/subsongs.h"

#include <algorithm>
#include <utility>

#include "player/song_scan.h"
#include "player/song_walk.h"

namespace trv {
namespace {

constexpr std::size_t kMaxSongs = 256;

// The first order that names a pattern with rows and none of whose rows a
// song plays; -1 when every order is taken.
int firstUnplayedOrder(const Module& module, const RowsPlayed& played) {
    const int length = songLength(module);
    for (int o = 0; o < length; ++o) {
        if (patternRows(module, orderPattern(module, o)) == 0) continue;
        const auto& rows = played[static_cast<std::size_t>(o)];
        if (std::none_of(rows.begin(), rows.end(), [](bool b) { return b; })) return o;
    }
    return -1;
}

}  // namespace

std::vector<Subsong> findSubsongs(Module& module, const Options& options) {
    const SongScan saved = module.scan;
    // Every song is timed from its own start.
    Options scanOptions = options;
    scanOptions.startOrder = 0;
    RowsPlayed played;
    std::vector<Subsong> songs;
    int first = 0;
    int rowsScanned = 0;
    while (songs.size() < kMaxSongs) {
        Subsong song;
        song.firstOrder = first;
        song.durationMs = scanSongFrom(module, scanOptions, first, played, rowsScanned);
        song.scan = module.scan;
        songs.push_back(std::move(song));
        const int next = firstUnplayedOrder(module, played);
        // A song that played nothing (the scan's bound was reached) ends the search.
        if (next < 0 || next == first) break;
        first = next;
    }
    module.scan = saved;
    return songs;
}

bool selectSubsong(Module& module, Options& options, int index) {
    std::vector<Subsong> songs = findSubsongs(module, options);
    if (index < 0 || static_cast<std::size_t>(index) >= songs.size()) return false;
    Subsong& song = songs[static_cast<std::size_t>(index)];
    module.scan = std::move(song.scan);
    options.startOrder = song.firstOrder;
    return true;
}

}  // namespace trv
