#pragma once
// Internal effect codes carried by Event::effect / Event::effect2.
// 0x00..0x21 follow the Fast Tracker II numbering; 0x80 and up are extensions.

#include <cstdint>

namespace trv::fx {
inline constexpr std::uint8_t Arpeggio = 0x00;
inline constexpr std::uint8_t PortaUp = 0x01;
inline constexpr std::uint8_t PortaDown = 0x02;
inline constexpr std::uint8_t TonePorta = 0x03;
inline constexpr std::uint8_t Vibrato = 0x04;
inline constexpr std::uint8_t TonePortaVolSlide = 0x05;
inline constexpr std::uint8_t VibratoVolSlide = 0x06;
inline constexpr std::uint8_t Tremolo = 0x07;
inline constexpr std::uint8_t SetNotePan = 0x08;
inline constexpr std::uint8_t SampleOffset = 0x09;
inline constexpr std::uint8_t VolumeSlide = 0x0A;
inline constexpr std::uint8_t PositionJump = 0x0B;
inline constexpr std::uint8_t SetVolume = 0x0C;
inline constexpr std::uint8_t PatternBreak = 0x0D;
inline constexpr std::uint8_t Extended = 0x0E;
inline constexpr std::uint8_t SpeedTempo = 0x0F;
inline constexpr std::uint8_t SetGlobalVolume = 0x10;
inline constexpr std::uint8_t GlobalVolumeSlide = 0x11;
inline constexpr std::uint8_t KeyOff = 0x14;
inline constexpr std::uint8_t SetEnvelopePosition = 0x15;
inline constexpr std::uint8_t SetChannelPan = 0x16;
inline constexpr std::uint8_t PanSlide = 0x19;
inline constexpr std::uint8_t MultiRetrigger = 0x1B;
inline constexpr std::uint8_t Tremor = 0x1D;
inline constexpr std::uint8_t ExtraFinePorta = 0x21;
inline constexpr std::uint8_t SetChannelVolume = 0x80;
inline constexpr std::uint8_t ChannelVolumeSlide = 0x81;
inline constexpr std::uint8_t FineChannelVolumeSlide = 0x82;
inline constexpr std::uint8_t InstrumentControl = 0x83;   // IT S7x
inline constexpr std::uint8_t FilterCutoff = 0x84;
inline constexpr std::uint8_t FilterResonance = 0x85;
// Impulse Tracker T0x/T1x: x = 0 down, 1 up (high nibble), by y on every
// tick but the first; y = 0 repeats the channel's last slide.
inline constexpr std::uint8_t TempoSlide = 0x86;
// Sets the tick length to the module's tempo code p (Module::tempoCodes).
inline constexpr std::uint8_t TempoCode = 0x87;
// Oktalyzer R: a looped sample leaves its loop and plays out to its end.
inline constexpr std::uint8_t ReleaseLoop = 0x88;
// Oktalyzer's note slides: the note moves by the parameter in semitones on
// every tick of the row, the first too (NoteSlide), or once at the row's
// start (FineNoteSlide), within the three octaves Oktalyzer has.
inline constexpr std::uint8_t NoteSlideUp = 0x89;
inline constexpr std::uint8_t NoteSlideDown = 0x8A;
inline constexpr std::uint8_t FineNoteSlideUp = 0x8B;
inline constexpr std::uint8_t FineNoteSlideDown = 0x8C;
// Vibrato at twice Vibrato's rate and depth (OctaMED's 04, whose 14 is
// Protracker's).
inline constexpr std::uint8_t DoubleVibrato = 0x8D;
inline constexpr std::uint8_t VolumeSlideUpLater = 0xA0;
inline constexpr std::uint8_t VolumeSlideDownLater = 0xA1;
inline constexpr std::uint8_t SetSpeedS3m = 0xA3;
inline constexpr std::uint8_t VolumeColumnSlide = 0xA4;
inline constexpr std::uint8_t FineVolumeSlide = 0xA5;
inline constexpr std::uint8_t SetFinetune = 0xA6;
inline constexpr std::uint8_t ChorusLevel = 0xA9;
inline constexpr std::uint8_t ReverbLevel = 0xAA;

// Protracker sub-commands carried in the high nibble of Extended's parameter.
namespace ext {
inline constexpr int FinePortaUp = 0x1;
inline constexpr int FinePortaDown = 0x2;
inline constexpr int Glissando = 0x3;
inline constexpr int VibratoWaveform = 0x4;
inline constexpr int SetFinetune = 0x5;
inline constexpr int PatternLoop = 0x6;
inline constexpr int TremoloWaveform = 0x7;
inline constexpr int Retrigger = 0x9;
inline constexpr int FineVolumeUp = 0xA;
inline constexpr int FineVolumeDown = 0xB;
inline constexpr int NoteCut = 0xC;
inline constexpr int NoteDelay = 0xD;
inline constexpr int PatternDelay = 0xE;
}  // namespace ext
}  // namespace trv::fx
