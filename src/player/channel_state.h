#pragma once
// The playing state of one channel slot: module channels first, then the
// virtual channels that carry released notes (new-note actions).

#include <array>
#include <cstdint>

#include "model/module.h"
#include "player/synth_state.h"

namespace trv {

// ChannelState::flags. Bits 0-23 are rebuilt by every Event; bits 24-31 persist.
namespace chf {
inline constexpr int VolumeSlide = 0x1;
inline constexpr int PanSlide = 0x2;
inline constexpr int TonePorta = 0x4;
inline constexpr int PitchSlide = 0x8;
inline constexpr int Vibrato = 0x10;
inline constexpr int Tremolo = 0x20;
inline constexpr int FineVolumeSlide = 0x40;
inline constexpr int FinePitchSlide = 0x80;
inline constexpr int PanSetByEffect = 0x100;
inline constexpr int FinetuneSetByEffect = 0x200;
inline constexpr int OffsetGiven = 0x400;
inline constexpr int ChannelVolumeSlide = 0x800;
inline constexpr int FineChannelVolumeSlide = 0x1000;
inline constexpr int TakeDefaultVolume = 0x2000;
inline constexpr int ResetInstrument = 0x4000;
inline constexpr int ValidInstrument = 0x8000;
inline constexpr int InstrumentGiven = 0x10000;
inline constexpr int VolumeGiven = 0x20000;
inline constexpr int NewNote = 0x40000;
inline constexpr int SecondVolumeSlide = 0x80000;
inline constexpr int CutoffSetByEffect = 0x100000;     // the instrument's cutoff not taken
inline constexpr int ResonanceSetByEffect = 0x200000;  // nor its resonance
inline constexpr int Tremor = 0x400000;                // tremor runs in this row
inline constexpr int TookPending = 0x1000000;
inline constexpr int Fade = 0x2000000;
inline constexpr int KeyOff = 0x4000000;
// The key off came from a key-off effect: without a volume envelope the
// note fades (and sounds on with no fadeout) instead of being cut.
inline constexpr int KeyOffByEffect = 0x8000000;
// An instrument came without a note before the channel had a key to take
// its defaults (volume, fadeout) from: the next note takes them.
inline constexpr int DefaultsPending = 0x10000000;
inline constexpr int Persistent = static_cast<int>(0xFF000000u);
}  // namespace chf

inline constexpr int kNone = 255;   // no instrument / no key

// Where a tremor's cycle stands: not begun (the next tick starts it on), or
// in its on or off ticks.
enum class TremorPhase : std::uint8_t { Idle, On, Off };

struct ChannelState {
    int flags = 0;
    int note = 0;                // key + transpose, semitones from C-0
    int lastKey = kNone;         // 0-based key of the last Event note
    int period = 0;
    int finalPitch = 0;          // 1/100 semitone relative to note
    int finetune = 0;            // 1/128 semitone
    int instrument = kNone;
    int sample = 0;
    int pendingInstrument = kNone;
    int notePan = 0;
    int channelPan = 0;
    int channelVolume = 0;
    // A delayed note: its Event (without the delay) starts at this tick of
    // the row; 0 = none. The note playing sounds on until then.
    Event delayedEvent;
    int delayedEventTick = 0;
    // A note delayed past its row hands its key and finetune to the channel
    // at the next row (Protracker): that row's effects act on them. -1 = none.
    int handOverKey = -1;
    int handOverFinetune = 0;
    int retrigInterval = 0, retrigMemory = 0, retrigKind = 0, retrigCountdown = 0;
    int tremorParam = 0;         // the last nonzero one: a zero parameter goes on with it
    TremorPhase tremorPhase = TremorPhase::Idle;
    int tremorTicksLeft = 0;     // of the phase, after the tick that stepped last
    int keyOffCountdown = 0;
    int tempoSlideMemory = 0;    // last T0x/T1x parameter with x != 0
    int volume = 0;
    int sampleGlobalVolume = 0;
    int volumeSlide = 0, fineVolumeSlide = 0, secondVolumeSlide = 0;
    int volumeSlideMemory = 0, fineVolumeSlideMemory = 0;
    int panSlide = 0;
    int channelVolumeSlide = 0, fineChannelVolumeSlide = 0, channelVolumeSlideMemory = 0;
    std::uint16_t volumeEnvPos = 0, panEnvPos = 0, freqEnvPos = 0;
    int vibratoWaveform = 0, vibratoDepth = 0, vibratoRate = 0, vibratoPos = 0;
    int tremoloWaveform = 0, tremoloDepth = 0, tremoloRate = 0, tremoloPos = 0;
    int pitchSlide = 0;
    int finePitchSlide = 0;      // quarter periods
    int noteSlide = 0, fineNoteSlide = 0;  // semitones, up > 0; this row only
    int portaMemory = 0;
    int fadeout = 0;             // 0..65536
    int glissando = 0;
    int portaTarget = 0, portaDirection = 0, portaSpeed = 0;
    // The period in 1/256 units as the last slide in hertz left it; its
    // fraction counts only while the period is still the one it rounds to.
    int finePeriod = 0;
    std::array<int, 3> arpeggio{};
    int arpeggioIndex = 0;
    int autoVibratoPos = 0, autoVibratoSweep = 0;
    int sampleOffset = 0;  // samples
    int filterCutoff = 0, filterResonance = 0;
    SynthSequenceState synth;    // OctaMED synthetic and hybrid instruments
    std::array<int, 3> filterCoefficients{};

    // Values of the current tick, for the voice and the event words.
    int finalVolume = 0;         // 0..256
    int finalPan = 128;
    int tickCutoff = 255;        // kFilterOpen: no filter
};

}  // namespace trv
