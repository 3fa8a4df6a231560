#pragma once
// Vector versions of the mixing loops. Each gives exactly the values of the
// plain loop of the same table index in mix_loops.h (which stays the
// reference, and serves calls the vector arithmetic cannot cover); the
// filtered loops, whose every frame waits for the one before, stay plain.

#include <array>
#include <cstddef>

#include "mixer/mix_loops.h"

namespace trv::mix {

// The loops of one instruction set, for the tests and the benchmark; false
// when this build or this processor does not have it.
enum class LoopSet { Plain, Sse2, Avx2 };
bool loopSetAvailable(LoopSet set);
const std::array<Loop, 16>& loopsOf(LoopSet set);

}  // namespace trv::mix
