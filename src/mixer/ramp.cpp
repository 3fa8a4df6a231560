#include "mixer/ramp.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trv::mix {

int rampFrames(int level, int delta, int frames) {
    std::int64_t active;
    if (delta > 0) active = level > delta ? (std::int64_t{level} - 1) / delta : 0;
    else if (delta < 0) active = level < delta ? (std::int64_t{level} + 1) / delta : 0;
    else active = level < 0 ? frames : 0;
    return static_cast<int>(std::min<std::int64_t>(active, frames));
}

namespace {

using U32 = std::uint32_t;

// Adds level - (f + 1) * delta to the values of frames [from, to), `stride`
// values apart. Between its start and the step the level never overflows;
// unsigned arithmetic only keeps the compiler from assuming more.
void addSteps(std::int32_t* values, int stride, int from, int to, int level, int delta) {
    U32 current = static_cast<U32>(level) - static_cast<U32>(from) * static_cast<U32>(delta);
    for (int f = from; f < to; ++f) {
        current -= static_cast<U32>(delta);
        std::int32_t& v = values[static_cast<std::ptrdiff_t>(f) * stride];
        v = static_cast<std::int32_t>(static_cast<U32>(v) + current);
    }
}

// The vector part: frames [0, count) of one channel (mono) or of both sides
// together (stereo); returns how many frames it did.
int addStepsTogether(std::int32_t* buffer, int channels, int count, int left, int dl, int right, int dr) {
#if defined(__SSE2__)
    // Four values per vector: four mono frames or two stereo frames.
    const int framesPerVector = channels == 1 ? 4 : 2;
    U32 lane[4];
    U32 laneStep[4];
    for (int i = 0; i < 4; ++i) {
        const bool isRight = channels == 2 && (i & 1);
        const int frame = channels == 1 ? i : i / 2;
        const U32 delta = static_cast<U32>(isRight ? dr : dl);
        lane[i] = static_cast<U32>(isRight ? right : left) - static_cast<U32>(frame + 1) * delta;
        laneStep[i] = static_cast<U32>(framesPerVector) * delta;
    }
    __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane));
    const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneStep));
    int f = 0;
    for (; f + framesPerVector <= count; f += framesPerVector) {
        auto* v = reinterpret_cast<__m128i*>(buffer + static_cast<std::ptrdiff_t>(f) * channels);
        _mm_storeu_si128(v, _mm_add_epi32(_mm_loadu_si128(v), level));
        level = _mm_sub_epi32(level, step);
    }
    return f;
#else
    return 0;
#endif
}

}  // namespace

void rampToZero(std::int32_t* buffer, int frames, int channels, int left, int right) {
    if (frames <= 0) return;
    const int dl = left / frames;
    const int kl = rampFrames(left, dl, frames);
    if (channels == 1) {
        const int done = addStepsTogether(buffer, 1, kl, left, dl, 0, 0);
        addSteps(buffer, 1, done, kl, left, dl);
        return;
    }
    const int dr = right / frames;
    const int kr = rampFrames(right, dr, frames);
    const int done = addStepsTogether(buffer, 2, std::min(kl, kr), left, dl, right, dr);
    addSteps(buffer, 2, done, kl, left, dl);
    addSteps(buffer + 1, 2, done, kr, right, dr);
}

}  // namespace trv::mix
