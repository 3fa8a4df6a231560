#include "mixer/ramp.h"

#include <algorithm>

namespace trv::mix {

int rampFrames(int level, int delta, int frames) {
    std::int64_t active;
    if (delta > 0) active = level > delta ? (std::int64_t{level} - 1) / delta : 0;
    else if (delta < 0) active = level < delta ? (std::int64_t{level} + 1) / delta : 0;
    else active = level < 0 ? frames : 0;
    return static_cast<int>(std::min<std::int64_t>(active, frames));
}

namespace {

// Adds level - delta, level - 2 delta, ... to `count` values `stride` apart.
// The level stays between its start and the step, so nothing overflows; the
// loop has no exit but its count, which lets the compiler vectorise it.
template <int Stride>
void addSteps(std::int32_t* values, int count, int level, int delta) {
    auto current = static_cast<std::uint32_t>(level);
    for (int f = 0; f < count; ++f) {
        current -= static_cast<std::uint32_t>(delta);
        values[f * Stride] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[f * Stride]) + current);
    }
}

}  // namespace

void rampToZero(std::int32_t* buffer, int frames, int channels, int left, int right) {
    if (frames <= 0) return;
    if (channels == 1) {
        addSteps<1>(buffer, rampFrames(left, left / frames, frames), left, left / frames);
        return;
    }
    addSteps<2>(buffer, rampFrames(left, left / frames, frames), left, left / frames);
    addSteps<2>(buffer + 1, rampFrames(right, right / frames, frames), right, right / frames);
}

}  // namespace trv::mix
