#pragma once
// Names the player and the voice layer share for what a channel slot is
// asked to do: the effect settings of its voice, the new-note actions and
// duplicate note checks, the voice state of a slot and the filter cutoffs.

namespace trv {

// Effect types of setChannelEffect, passed on to a driver's SetEffect.
enum class VoiceEffect : int {
    Chorus = 0,
    Reverb = 1,
    FilterCutoff = 2,      // 0..255, kFilterOpen without a filter
    FilterResonance = 3,
    FilterC0 = 176,        // resonant filter coefficients, in units of 2^-kFilterCoefficientBits
    FilterC1 = 177,
    FilterC2 = 178,
};

// New-note actions: what becomes of a note when the next one starts on its
// channel (it moves to a virtual channel unless it is cut). Duplicate note
// actions use the same values.
namespace nna {
inline constexpr int Cut = 0;
inline constexpr int Continue = 1;
inline constexpr int Release = 2;
inline constexpr int Fade = 3;
}  // namespace nna

// Duplicate note checks: which earlier notes of the same instrument on a
// channel count as the note that starts now.
namespace dupcheck {
inline constexpr int Off = 0;
inline constexpr int SameNote = 1;
inline constexpr int SameSample = 2;
inline constexpr int SameInstrument = 3;
}  // namespace dupcheck

// A note the player starts on a channel slot: the instrument and sample
// (patch) it plays, its note number, what becomes of it when the next note
// comes (new-note action), which earlier notes count as its duplicates and
// what becomes of them. A note that finds no free voice on its first
// attempt fails, to be retried once the other channels have had theirs; on
// the retry it takes a voice over instead.
struct NoteStart {
    int channel = 0;
    int instrument = 0;
    int sample = 0;
    int note = 0;
    int action = nna::Cut;
    int duplicateCheck = dupcheck::Off;
    int duplicateAction = nna::Cut;
    bool firstAttempt = true;
};

// voiceState of a channel slot: no voice, a voice of a module channel, or
// else (a virtual channel) the new-note action of its voice.
inline constexpr int kNoVoiceState = -1;
inline constexpr int kModuleChannelState = 256;

// The player sends kFilterOpen as the cutoff when no filter runs; the mixer
// renders every cutoff at or above kFilterOff unfiltered.
inline constexpr int kFilterOpen = 255;
inline constexpr int kFilterOff = 254;

// Resonant filter arithmetic. The coefficients are fixed-point numbers with
// this many fraction bits: at the lowest cutoffs the feedback coefficients
// nearly cancel, and fewer bits would change the filter's gain. The mixer
// keeps the filter's output history at the 16-bit sample level with
// kFilterHistoryBits more fraction bits, so that rounding inside the
// feedback loop stays far below one step of the output.
inline constexpr int kFilterCoefficientBits = 24;
inline constexpr int kFilterHistoryBits = 8;

}  // namespace trv
