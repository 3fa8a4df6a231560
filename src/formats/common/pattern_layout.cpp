/*
 * Sizes the Module's tables from its header, then gives each pattern the track numbers that its
 * channels play.
 */
#include "formats/common/pattern_layout.h"

namespace trv {

void layOutPatterns(Module& module, int rows, std::span<const int> trackTable) {
    const auto channels = static_cast<std::size_t>(std::max(0, module.header.channelCount));
    module.allocatePatterns();
    for (Track& t : module.tracks) t = Track(rows);
    for (int p = 0; p < module.header.patternCount; ++p) {
        Pattern& pattern = module.patterns[static_cast<std::size_t>(p)];
        pattern.rows = rows;
        // Zero is what remains for slots beyond the end of a trackTable that is too short.
        pattern.trackIndex.assign(channels, 0);
        for (std::size_t k = 0; k < channels; ++k) {
            // Slots run pattern by pattern: with 4 channels, pattern 2 channel 1 is slot 2 * 4 + 1
            // = 9.
            const std::size_t slot = static_cast<std::size_t>(p) * channels + k;
            if (trackTable.empty())
                pattern.trackIndex[k] = static_cast<int>(slot);
            else if (slot < trackTable.size())
                pattern.trackIndex[k] = trackTable[slot];
        }
    }
}

}  // namespace trv
