#pragma once
// Instrument envelopes and the arithmetic that turns a channel's state into
// the final volume, pan and filter settings of its voice.

#include <array>
#include <cstdint>
#include <span>

#include "model/module.h"

namespace trv {

// Envelope values while an envelope is off.
inline constexpr int kVolumeEnvelopeOff = 64;
inline constexpr int kPanEnvelopeOff = 32;
inline constexpr int kPitchEnvelopeOff = 0;

// The points an envelope may use: its point count bounded by the stored points.
std::span<const EnvelopePoint> envelopePoints(const Envelope& env, const std::vector<EnvelopePoint>& points);

// The envelope's value at a position (linear between points).
int envelopeValue(std::span<const EnvelopePoint> points, int position);

enum class EnvelopeEnd { None, Cut, Fade };

// Moves one tick on and applies sustain and loops. The result tells a
// volume envelope's caller whether its note ran off the end: Cut when the
// last point is 0, Fade when it is not and the fade flag is given.
EnvelopeEnd advanceEnvelope(const Envelope& env, std::span<const EnvelopePoint> points,
                            std::uint16_t& position, bool released, int playerFlags);

struct FinalVolumeInput {
    int volume = 0;              // tick volume, already clamped
    int fadeout = 65536;
    int envelope = 64;           // volume envelope value
    int channelVolume = 64;
    int globalVolume = 64;
    int maxVolume = 64;
    int playerFlags = 0;
    int maxGlobalVolume = 64;    // the global volume's full scale
};
// 0..256 for a maximum volume of 64 (before the volume table and the
// instrument-mode global volumes).
int finalVolume(const FinalVolumeInput& in);

// The pan that goes into the event word: channel pan moved by the note pan
// and the pan envelope (only with dynamic panning).
int finalPan(int notePan, int panEnvelope, int channelPan, bool dynamicPan);

// The pan a voice receives from a final pan.
int voicePan(int finalPan, int panAmplitude, bool mono, bool reversed);

// Resonant filter coefficients (x4096) for a cutoff index, resonance and output rate.
std::array<int, 3> filterCoefficients(int cutoff, int resonance, int rate);

}  // namespace trv
