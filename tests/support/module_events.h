#pragma once
// Reading a loaded Module's events in tests.

#include <cstddef>

#include "model/module.h"

namespace trv::test {

// The event of `channel` on `row` of `pattern`, through the pattern's track
// table; throws (failing the test) where the module has no such event.
inline const Event& eventOf(const Module& m, int pattern, int channel, int row) {
    const Pattern& p = m.patterns.at(static_cast<std::size_t>(pattern));
    return m.tracks.at(static_cast<std::size_t>(p.trackIndex.at(static_cast<std::size_t>(channel))))
        .events.at(static_cast<std::size_t>(row));
}

}  // namespace trv::test
