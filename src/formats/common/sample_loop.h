#pragma once
// The loop that stores a Protracker-family module's samples, in order,
// with the "Stored samples" progress line.

#include <cstdint>
#include <functional>
#include <span>

#include "load/ingest.h"
#include "load/registry.h"

namespace trv::protracker {

struct SampleLoop {
    int minBytes = 0;       // a sample this long or shorter is neither read nor stored
    SampleEncoding encoding = {};
    // Where each sample's data starts; empty: one after the other from
    // the cursor.
    std::span<const std::uint64_t> dataAt = {};
};

// Stores every sample longer than loop.minBytes from the module file.
void readSamples(LoadContext& ctx, const SampleLoop& loop = {});

// The loop itself: calls store for every sample longer than minBytes; a
// dot of progress for each one it says it stored.
void forEachSample(LoadContext& ctx, int minBytes, const std::function<bool(int index, const Sample&)>& store);

}  // namespace trv::protracker
