/*
 * Computes the waveform, cutoff and damping tables on first use and keeps them for later calls.
 * Waveform positions wrap round, while cutoff, resonance and retrigger kinds are clamped to their
 * tables.
 */
#include "player/tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trv {
namespace {

using Waveforms = std::array<std::array<int, 64>, 4>;

Waveforms makeWaveforms() {
    Waveforms w{};
    for (int i = 0; i < 64; ++i) {
        w[0][i] = static_cast<int>(255.0 * std::sin(2.0 * std::numbers::pi * i / 64.0));
        // Falls from 0 to -248, leaps to 255 at position 32, then falls from 248 to 8.
        w[1][i] = i < 32 ? -8 * i : i == 32 ? 255 : 8 * (64 - i);
        w[2][i] = i < 32 ? 255 : -255;
        w[3][i] = i < 32 ? 8 * i : i == 32 ? -255 : -8 * (64 - i);
    }
    return w;
}

std::array<int, 256> makeCutoffs() {
    std::array<int, 256> t{};
    // 48 steps make an octave: index 0 gives 130 Hz, index 48 gives 261.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<int>(110.0 * std::pow(2.0, 0.25 + i / 48.0));
    return t;
}

// The damping falls by 24 dB over the resonance range 0..255 (3/16 dB per
// step of Impulse Tracker's 0..127), from 1.0 (32768) at resonance 0.
std::array<int, 256> makeDamping() {
    std::array<int, 256> t{};
    // 5120 is 20 * 256, the 20 turning decibels into an amplitude ratio; resonance 128 gives 8230.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<int>(32768.0 * std::pow(10.0, -24.0 * i / 5120.0));
    return t;
}

}  // namespace

int waveform(int w, int position) {
    static const Waveforms table = makeWaveforms();
    return table[static_cast<std::size_t>(w & 3)][static_cast<std::size_t>(position & 63)];
}

int retriggerVolume(int kind, int volume) {
    const RetrigVolume& r = kRetrigTable[static_cast<std::size_t>(std::clamp(kind, 0, kRetrigCut))];
    // The division drops the fraction, so kind 6 turns 40 into 26. The result is not limited here:
    // kind 5 turns 10 into -6.
    return (volume + r.add) * r.mul / r.div;
}

int filterCutoffHz(int index) {
    static const std::array<int, 256> table = makeCutoffs();
    return table[static_cast<std::size_t>(std::clamp(index, 0, 255))];
}

int filterDamping(int resonance) {
    static const std::array<int, 256> table = makeDamping();
    return table[static_cast<std::size_t>(std::clamp(resonance, 0, 255))];
}

}  // namespace trv
