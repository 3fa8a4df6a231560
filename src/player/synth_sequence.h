#pragma once
// The two byte programs of an OctaMED synthetic or hybrid instrument: the
// volume sequence sets and slides the channel volume, the waveform
// sequence switches between the instrument's waveforms and sets vibrato.
// Both run on the volume sequence's clock, once every `speed` ticks.

#include "model/module.h"
#include "player/channel_state.h"

namespace trv {

// Command bytes of the two sequences.
namespace synthcmd {
inline constexpr int Speed = 0xF0;
inline constexpr int Wait = 0xF1;
inline constexpr int SlideDown = 0xF2;   // volume sequence; the waveform sequence's pitch up
inline constexpr int SlideUp = 0xF3;     // volume sequence; the waveform sequence's pitch down
inline constexpr int VibratoDepth = 0xF4;
inline constexpr int VibratoRate = 0xF5;
inline constexpr int ResetPeriod = 0xF6;
inline constexpr int VibratoWaveform = 0xF7;
inline constexpr int JumpOther = 0xFA;   // jump the other sequence
inline constexpr int Halt = 0xFB;
inline constexpr int SkipStart = 0xFC;   // waveform sequence: skip up to and including SkipEnd
inline constexpr int SkipEnd = 0xFD;
inline constexpr int Jump = 0xFE;
inline constexpr int End = 0xFF;
inline constexpr int MaxVolume = 0x40;
}  // namespace synthcmd

// Runs one tick of both sequences of `instrument` on a channel.
// `newInstrument`: an instrument was given on this row and this is its
// first tick, so both sequences start over. Returns the sample the
// channel's voice must switch to (keeping its position), or -1.
int runSynthSequences(const Instrument& instrument, ChannelState& cs, bool newInstrument);

}  // namespace trv
