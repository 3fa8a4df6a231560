#pragma once
// How a loader lays out the Module's patterns before it fills them: every
// pattern has `rows` rows and one track per channel, either a track of its
// own (pattern p plays tracks p x channels .. p x channels + channels - 1)
// or one named by a track table, for the formats that store each track
// once and let patterns share it.

#include <span>

#include "model/module.h"

namespace trv {

// Allocates the pattern and track tables from the header counts and gives
// every track `rows` rows. trackTable, when given, holds channelCount track
// numbers per pattern.
void layOutPatterns(Module& module, int rows, std::span<const int> trackTable = {});

// Track index of a channel in a pattern that has tracks of its own.
inline int trackOf(const Module& module, int pattern, int channel) {
    return pattern * module.header.channelCount + channel;
}

}  // namespace trv
