#pragma once
// Protracker's sixteen commands. The internal effect codes follow its
// numbering, so the table passes every command through; what sets the
// family apart is that its slides keep no parameter memory. MOD, the
// 15-sample and IFF variants, Startrekker, the packers and the formats that
// took Protracker's commands over all read their commands here.

#include <cstdint>
#include <span>

#include "formats/common/command_table.h"
#include "model/effects.h"
#include "model/module.h"

namespace trv {

inline constexpr CommandTable<16> kProtrackerCommands{{
    cmd::asIs(fx::Arpeggio),            // 0xy arpeggio
    cmd::asIs(fx::PortaUp),             // 1xx portamento up
    cmd::asIs(fx::PortaDown),           // 2xx portamento down
    cmd::asIs(fx::TonePorta),           // 3xx tone portamento
    cmd::asIs(fx::Vibrato),             // 4xy vibrato
    cmd::asIs(fx::TonePortaVolSlide),   // 5xy tone portamento + volume slide
    cmd::asIs(fx::VibratoVolSlide),     // 6xy vibrato + volume slide
    cmd::asIs(fx::Tremolo),             // 7xy tremolo
    cmd::asIs(fx::SetNotePan),          // 8xx set panning
    cmd::asIs(fx::SampleOffset),        // 9xx sample offset
    cmd::asIs(fx::VolumeSlide),         // Axy volume slide
    cmd::asIs(fx::PositionJump),        // Bxx position jump
    cmd::asIs(fx::SetVolume),           // Cxx set volume
    cmd::asIs(fx::PatternBreak),        // Dxx pattern break
    cmd::asIs(fx::Extended),            // Exy extended command
    cmd::asIs(fx::SpeedTempo),          // Fxx set speed or tempo
}};

// Protracker's extended commands Exy by x: each passes through.
inline constexpr CommandTable<16> kProtrackerExtended{{
    cmd::subCommand(fx::Extended, 0x0),   // E0x filter
    cmd::subCommand(fx::Extended, 0x1),   // E1x fine portamento up
    cmd::subCommand(fx::Extended, 0x2),   // E2x fine portamento down
    cmd::subCommand(fx::Extended, 0x3),   // E3x glissando control
    cmd::subCommand(fx::Extended, 0x4),   // E4x vibrato waveform
    cmd::subCommand(fx::Extended, 0x5),   // E5x set finetune
    cmd::subCommand(fx::Extended, 0x6),   // E6x pattern loop
    cmd::subCommand(fx::Extended, 0x7),   // E7x tremolo waveform
    cmd::subCommand(fx::Extended, 0x8),   // E8x (unused)
    cmd::subCommand(fx::Extended, 0x9),   // E9x retrigger
    cmd::subCommand(fx::Extended, 0xA),   // EAx fine volume slide up
    cmd::subCommand(fx::Extended, 0xB),   // EBx fine volume slide down
    cmd::subCommand(fx::Extended, 0xC),   // ECx note cut
    cmd::subCommand(fx::Extended, 0xD),   // EDx note delay
    cmd::subCommand(fx::Extended, 0xE),   // EEx pattern delay
    cmd::subCommand(fx::Extended, 0xF),   // EFx invert loop
}};

// For the trackers that read E8x as a pan in sixteen steps (MOD, MTM, PTM).
inline constexpr CommandTable<16> kExtendedWithPan = [] {
    CommandTable<16> t = kProtrackerExtended;
    t[0x8] = cmd::nibblesSwapped(fx::SetNotePan);   // E8x pan, x * 16
    return t;
}();

// The family's fix-up: without a parameter a slide stops rather than
// repeating the last one, and the combined commands keep only their
// portamento or vibrato part.
Command withoutSlideMemory(Command command);

// A stored Protracker command (0..15) and its parameter.
Command protrackerCommand(unsigned stored, std::uint8_t param);

// Puts a stored Protracker command into the Event's first effect column.
void setProtrackerCommand(Event& event, unsigned stored, std::uint8_t param);

// A 4-byte Protracker event: 12-bit period, 8-bit instrument split over two
// nibbles, command nibble and parameter. Volume and second effect stay 0.
Event decodeProtrackerEvent(std::span<const std::uint8_t, 4> bytes);

}  // namespace trv
