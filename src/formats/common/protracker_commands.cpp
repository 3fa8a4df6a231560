/*
 * Turns stored Protracker events into Events: the table translates the command, the slide fix-up
 * adjusts it, and the setter writes both parts.
 */
#include "formats/common/protracker_commands.h"

#include "base/pitch.h"

namespace trv {

Command withoutSlideMemory(Command c) {
    if (c.param != 0) return c;
    switch (c.effect) {
    case fx::PortaUp:
    case fx::PortaDown:
    // The parameter is already 0 here, and an arpeggio of 0 is Protracker's empty command.
    case fx::VolumeSlide: c.effect = fx::Arpeggio; break;
    case fx::TonePortaVolSlide: c.effect = fx::TonePorta; break;
    case fx::VibratoVolSlide: c.effect = fx::Vibrato; break;
    default: break;
    }
    return c;
}

Command protrackerCommand(unsigned stored, std::uint8_t param) {
    // Translation comes first because the fix-up compares internal effect codes.
    return withoutSlideMemory(translateCommand(kProtrackerCommands, stored, param));
}

void setProtrackerCommand(Event& event, unsigned stored, std::uint8_t param) {
    const Command c = protrackerCommand(stored, param);
    event.effect = c.effect;
    event.param = c.param;
}

Event decodeProtrackerEvent(std::span<const std::uint8_t, 4> b) {
    Event e;
    // Bytes 11 AC 2C 40 give period 0x1AC = 428, instrument 0x10 | 2 = 18, command 0xC and
    // parameter 0x40.
    e.note = static_cast<std::uint8_t>(periodToNote(((b[0] & 0x0F) << 8) | b[1]));
    e.instrument = static_cast<std::uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
    setProtrackerCommand(e, b[2] & 0x0F, b[3]);
    return e;
}

}  // namespace trv
