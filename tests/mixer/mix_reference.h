#pragma once
// A plain restatement of the mixer's arithmetic for one voice: 64-bit
// positions, one frame at a time, every sample computed from its formula.
// The tests compare the optimised mixer against it value by value.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mixer/patch.h"
#include "mixer/voices.h"

namespace trv::test {

inline std::int64_t refSample(const Patch& p, std::int64_t i) {
    if (p.mode & patchmode::Bits16)
        return static_cast<std::int16_t>(p.data.at(static_cast<std::size_t>(2 * i)) |
                                         (p.data.at(static_cast<std::size_t>(2 * i + 1)) << 8));
    return static_cast<std::int8_t>(p.data.at(static_cast<std::size_t>(i)));
}

// Adds one frame of a voice at 16.16 position `pos` into `frame`; returns
// what was added to each value.
struct FrameAdd {
    std::int64_t first = 0, second = 0;
};
// `a` and `b` are the voice's amplitudes (a fading change plays at others).
inline FrameAdd refFrame(Voice& v, const Patch& p, std::int64_t pos, std::int64_t* frame, bool stereo, std::int64_t a,
                         std::int64_t b) {
    const bool wide = p.mode & patchmode::Bits16;
    const std::int64_t i = pos >> 16;
    const std::int64_t f = pos & 0xFFFF;
    std::int64_t s = refSample(p, i);
    if (v.flags & mixflag::Interpolate) s = s + ((f * (refSample(p, i + 1) - s)) >> 16);
    bool wideLevel = wide;
    if ((v.flags & mixflag::Filter) && (v.flags & mixflag::Interpolate) && v.cutoff < kFilterOff) {
        // At the 16-bit level, the history with 8 more fraction bits, the
        // coefficients with 24; rounded, the history bounded to +-2^28.
        const std::int64_t x = wide ? s : s * 256;
        const std::int64_t sum = x * 256 * v.c0 + std::int64_t{v.filterY1} * v.c1 + std::int64_t{v.filterY2} * v.c2;
        const std::int64_t y = std::clamp<std::int64_t>((sum + (1 << 23)) >> 24, -(1 << 28), 1 << 28);
        v.filterY2 = v.filterY1;
        v.filterY1 = static_cast<int>(y);
        s = (y + 128) >> 8;
        wideLevel = true;
    }
    FrameAdd add;
    if (stereo) {
        add.first = s * (wideLevel ? b : b * 256);
        add.second = s * (wideLevel ? a : a * 256);
        frame[1] += add.second;
    } else {
        add.first = s * (wideLevel ? a * 2 : a * 512);
    }
    frame[0] += add.first;
    return add;
}

// The release ramp over `frames` frames: each value steps toward 0 by its
// share per frame.
inline void refRamp(std::int64_t* buf, int frames, int channels, std::int64_t left, std::int64_t right) {
    if (frames <= 0) return;
    if (channels == 1) right = 0;
    const std::int64_t dl = left / frames, dr = right / frames;
    auto step = [](std::int64_t& level, std::int64_t d, std::int64_t& value) {
        if (d > 0 ? level > d : level < d) {
            level -= d;
            value += level;
        } else {
            level = 0;
        }
    };
    for (int f = 0; f < frames && (left || right); ++f) {
        step(left, dl, buf[f * channels]);
        if (channels == 2) step(right, dr, buf[f * channels + 1]);
    }
}

// Frames [from, from + count) of a tick of `tick` frames for one voice (a
// copy of its record) at amplitudes a and b; false when its sample ran out,
// its last value then falling to 0 over `fade` frames.
inline bool refPlay(Voice& v, const Patch& p, std::int64_t* buf, int from, int count, int tick, int channels,
                    std::int64_t a, std::int64_t b, int fade) {
    const int w = (p.mode & patchmode::Bits16) ? 2 : 1;
    const std::int64_t ls = p.loopStart / w, le = p.loopEnd / w;
    std::int64_t step = std::min<std::int64_t>(std::int64_t{v.frequencyNumerator} * 65536 / v.period, 0x7FFF0000);
    if (v.flags & mixflag::Backwards) step = -step;
    std::int64_t pos = std::int64_t{v.position} * 65536 + v.fraction;
    int frame = from, idle = 0;
    const int stop = from + count;
    while (frame < stop) {
        const std::int64_t ipos = pos >> 16;
        std::int64_t n;
        if (step == 0) n = stop - frame;
        else if ((step > 0 && v.end < ipos) || (step < 0 && v.end > ipos)) n = 0;
        else n = std::max<std::int64_t>(0, ((v.end - ipos) * 65536 - (pos & 0xFFFF)) / step + 1);
        n = std::min<std::int64_t>(n, stop - frame);
        for (std::int64_t k = 0; k < n; ++k, ++frame, pos += step) {
            if (a == 0 && b == 0) continue;
            const FrameAdd add = refFrame(v, p, pos, buf + frame * channels, channels == 2, a, b);
            v.lastLeft = static_cast<int>(add.first);
            v.lastRight = static_cast<int>(add.second);
        }
        if (frame == stop) break;
        idle = n == 0 ? idle + 1 : 0;
        v.flags ^= v.flipMask;
        if (v.flags == 0 || ls >= le) {
            refRamp(buf + frame * channels, std::min(tick - frame, fade), channels, v.lastLeft, v.lastRight);
            return false;
        }
        if (v.flipMask) {
            step = -step;
            pos += 2 * step;
            v.end = static_cast<int>(step > 0 ? le : ls);
        } else {
            pos -= (le - ls) * 65536;
            while ((pos >> 16) > v.end) pos -= (le - ls) * 65536;
        }
        if (idle >= 2) {
            pos = std::int64_t{v.end} * 65536;
            idle = 0;
        }
    }
    v.position = static_cast<int>(pos >> 16);
    v.fraction = static_cast<int>(pos & 0xFFFF);
    return true;
}

// The per-tick work for one voice.
inline void refTick(Voice& v, const Patch& p, std::int64_t* buf, int tick, int channels, int fade) {
    if (v.isFree()) return;
    const std::int64_t a = ((v.pan + 128) * v.volume) >> 4;
    const std::int64_t b = ((128 - v.pan) * v.volume) >> 4;
    if (!refPlay(v, p, buf, 0, tick, tick, channels, a, b, fade)) v = Voice{};
}

// What a volume change took away: the voice as it was, at the amplitudes
// that went.
struct RefFade {
    Voice voice;
    std::int64_t a, b;
};

// A volume change between ticks: what it takes away fades out over the
// first `fade` frames of the next tick, in steps of `fadeStep` frames.
inline void refVolumeChange(Voice& v, int volume, std::vector<RefFade>& fades) {
    if (v.volume != 0) {
        const std::int64_t a = (((v.pan + 128) * v.volume) >> 4) - (((v.pan + 128) * volume) >> 4);
        const std::int64_t b = (((128 - v.pan) * v.volume) >> 4) - (((128 - v.pan) * volume) >> 4);
        if (a != 0 || b != 0) fades.push_back({v, a, b});
    }
    v.volume = volume;
}

inline void refFades(std::vector<RefFade>& fades, const std::vector<const Patch*>& patches, std::int64_t* buf,
                     int tick, int channels, int fade, int fadeStep) {
    fade = std::min(fade, tick);
    for (RefFade& f : fades) {
        for (int from = 0; from < fade; from += fadeStep) {
            const int left = fade - from;
            if (!refPlay(f.voice, *patches.at(static_cast<std::size_t>(f.voice.sample)), buf, from,
                         std::min(fadeStep, left), tick, channels, f.a * left / fade, f.b * left / fade, fade))
                break;
        }
    }
    fades.clear();
}

}  // namespace trv::test
