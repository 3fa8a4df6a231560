#pragma once
// Fixed tables of the player: vibrato/tremolo waveforms, the retrigger
// volume changes and the resonant filter's frequency and damping tables.

#include <array>

namespace trv {

// Waveform w (0 sine, 1 ramp down, 2 square, 3 ramp up) at position 0..63.
int waveform(int w, int position);

struct RetrigVolume {
    int add, mul, div;
};
inline constexpr int kRetrigCut = 16;   // the kind used by the note cut
inline constexpr std::array<RetrigVolume, 17> kRetrigTable{{
    {0, 1, 1}, {-1, 1, 1}, {-2, 1, 1}, {-4, 1, 1}, {-8, 1, 1}, {-16, 1, 1}, {0, 2, 3}, {0, 1, 2},
    {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {4, 1, 1}, {8, 1, 1}, {16, 1, 1}, {0, 3, 2}, {0, 2, 1},
    {0, 0, 1},
}};
int retriggerVolume(int kind, int volume);

// Cutoff frequency in Hz for a cutoff index 0..255.
int filterCutoffHz(int index);
// Damping (131072 = none) for a resonance 0..255.
int filterDamping(int resonance);

}  // namespace trv
