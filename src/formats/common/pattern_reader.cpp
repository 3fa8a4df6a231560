/*
 * Finds an event through the pattern's track number, so writing to a track that several patterns
 * share changes all of them.
 */
#include "formats/common/pattern_reader.h"

namespace trv::protracker {

Event& eventAt(Module& module, int pattern, int row, int channel) {
    const int track = module.patterns.at(static_cast<std::size_t>(pattern)).trackIndex.at(static_cast<std::size_t>(channel));
    return module.tracks.at(static_cast<std::size_t>(track)).events.at(static_cast<std::size_t>(row));
}

}  // namespace trv::protracker
