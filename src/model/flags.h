#pragma once
// Player flags: bits of Options::flags / Options::defaultFlags that the
// front end, the configuration files and the loaders set and the player,
// the voices and sample loading test. Formats disagree on many details of
// playback; each bit selects one format's behaviour.

namespace trv::flags {
inline constexpr int Interpolate = 0x1;
inline constexpr int ReverseStereo = 0x2;          // the pan sent to a voice is negated
inline constexpr int EightBitSamples = 0x4;        // stored only
inline constexpr int BigEndianSamples = 0x8;
inline constexpr int LoopModule = 0x10;            // never end the song by itself
inline constexpr int NewNoteActions = 0x40;        // virtual channels for released notes
inline constexpr int DynamicPan = 0x80;            // note pan and pan envelope are used
inline constexpr int TickScaling = 0x100;          // tempo is not in BPM (OctaMED)
// After the last repetition of a pattern loop the loop start moves to the
// row after the loop command (Scream Tracker / Impulse Tracker).
inline constexpr int LoopStartAfterLoop = 0x200;
inline constexpr int EnvelopeEndFades = 0x400;     // a volume envelope ending above 0 starts the fade
inline constexpr int SustainLoops = 0x800;         // envelope sustain is a sustain loop (Impulse Tracker)
inline constexpr int IgnoreMissingInstrument = 0x1000;
inline constexpr int KeepChannelOnMissingInstrument = 0x2000;
// An instrument without a note: the same instrument only resets the volume,
// another one replays the last key with it (Fast Tracker II).
inline constexpr int InstrumentWithoutNote = 0x4000;
inline constexpr int KeepChannelWithoutInstrument = 0x8000;
// An instrument without a note only becomes pending until the next note (Protracker).
inline constexpr int InstrumentOnlyPending = 0x10000;
inline constexpr int ClearOffsetMemory = 0x20000;  // every Event clears the sample offset memory
inline constexpr int SampleOffsetDoubling = 0x40000;
inline constexpr int Effect9Quirk = SampleOffsetDoubling;
inline constexpr int VolumeScaledAtSet = 0x80000;  // global volume applied when a volume is set
// Zero parameters reuse the shared memory; Ex/Fx and xE/xF select fine and
// extra-fine slides (Scream Tracker 3 / Impulse Tracker).
inline constexpr int S3mParameters = 0x100000;
inline constexpr int SlidesOnFirstTick = 0x200000; // volume slides also run at tick 0
inline constexpr int HalveLoopStart = 0x400000;
inline constexpr int PortaSwitchesInstrument = 0x800000;
inline constexpr int ResonantFilter = 0x1000000;
// A key off never cuts (Impulse Tracker): without a volume envelope, or
// with a looped one, it starts the fade; otherwise it only releases the
// envelope's sustain, and the fade waits for the envelope's end.
inline constexpr int KeyOffNeverCuts = 0x2000000;
// Arpeggio: Protracker and the Scream Trackers play the base note on a
// row's first tick, then +x and +y; Fast Tracker II counts the row's ticks
// down from the speed, so after the base note come +y and +x when the
// speed is a multiple of 3.
inline constexpr int FastTrackerArpeggio = 0x4000000;
// Scream Tracker 2 leaves the channel at the pitch of an arpeggio's last
// tick when the arpeggio rows end, until the next note.
inline constexpr int ArpeggioHoldsPitch = 0x8000000;
// Pitch slides and tone portamentos move the playing rate by hertz
// (kHertzPerSlideStep for each unit of their parameter) at linear periods,
// and a pitch slide runs on every tick of its row, the first too
// (Composer 669).
inline constexpr int HertzSlides = 0x10000000;
// Protracker's note delay: the delayed note's instrument acts on the row's
// first tick (the playing note takes its volume); and a note delayed past
// the row's last tick, which never starts, leaves its period (and its
// instrument's finetune): from the next row on the playing sample sounds
// at it, and that row's effects act on it.
inline constexpr int ProtrackerNoteDelay = 0x20000000;
// Protracker: an instrument without a note swaps the sample under the
// playing note, which goes on at its period with the new sample.
inline constexpr int SampleSwap = 0x40000000;
// The int has one bit left (0x20): a further per-format rule is a field of
// Options of its own (as Options::tremor is), not another flag.
}  // namespace trv::flags
