#pragma once
// The damaged-file sweep of a loader's tests: every mutant of a fixture
// (see mutations.h) loads or is refused with one of the codes the format
// may give, and a sample of those that load plays to its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "load/registry.h"

namespace trv::test {

struct DamageSweep {
    std::vector<int> accepted;           // the load results a mutant may give
    std::size_t denseHeaderBytes = 1200; // every byte of this much of the file is mutated
    int minLoaded = 500;                 // mutants that must still load, so the sweep reaches past the checks
};

void expectMutantsLoadOrAreRefused(LoaderFn loader, const std::vector<std::uint8_t>& original,
                                   const DamageSweep& sweep);

}  // namespace trv::test
