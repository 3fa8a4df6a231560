// Placeholder until the song scan lands.
#include "player/song_scan.h"

namespace trv {

int scanSong(Module& module, const Options&) {
    module.scan = SongScan{};
    return 0;
}

}  // namespace trv
