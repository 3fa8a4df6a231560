#pragma once
// Player flags: bits of Options::flags / Options::defaultFlags that the
// front end and the loaders set and the player tests. The player owns the
// meaning of each bit; add names here as they gain one.

namespace trv::flags {
inline constexpr int Interpolate = 0x1;
inline constexpr int ReverseStereo = 0x2;
inline constexpr int EightBitSamples = 0x4;     // stored only
inline constexpr int BigEndianSamples = 0x8;
inline constexpr int LoopModule = 0x10;
inline constexpr int NewNoteActions = 0x40;
inline constexpr int DynamicPan = 0x80;
inline constexpr int TickScaling = 0x100;
inline constexpr int KeepChannelWithoutInstrument = 0x8000;  // a note without a valid instrument does not cut
inline constexpr int InstrumentOnlyPending = 0x10000;        // an instrument without a note only becomes pending
inline constexpr int ClearOffsetMemory = 0x20000;            // every Event clears the sample offset memory
inline constexpr int Effect9Quirk = 0x40000;
inline constexpr int HalveLoopStart = 0x400000;
inline constexpr int ResonantFilter = 0x1000000;
}  // namespace trv::flags
