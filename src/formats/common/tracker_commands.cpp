#include "formats/common/tracker_commands.h"

#include "model/effects.h"

namespace trv {

std::uint8_t LetterCommands::arpeggio(int channel, std::uint8_t param) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= kChannels) return param;
    auto& memory = arpeggio_[static_cast<std::size_t>(channel)];
    if (param != 0) memory = param;
    return memory;
}

// S commands: the sub-command in the high nibble, its value y in the low one.
Command LetterCommands::special(std::uint8_t param) const {
    const bool it = dialect_ == LetterDialect::ImpulseTracker;
    const std::uint8_t y = param & 0x0F;
    const auto ext = [y](int sub) { return Command{fx::Extended, static_cast<std::uint8_t>(sub << 4 | y)}; };
    switch (param >> 4) {
    case 0x1: return ext(fx::ext::Glissando);
    case 0x2: return ext(fx::ext::SetFinetune);
    case 0x3: return ext(fx::ext::VibratoWaveform);
    case 0x4: return ext(fx::ext::TremoloWaveform);
    case 0x6: return it ? ext(fx::ext::PatternDelay) : Command{};
    case 0x7: return it ? Command{fx::InstrumentControl, y} : Command{};
    // Scream Tracker pans the channel, Impulse Tracker the note.
    case 0x8: return {it ? fx::SetNotePan : fx::SetChannelPan, static_cast<std::uint8_t>(y << 4)};
    case 0xB: return ext(fx::ext::PatternLoop);
    // Scream Tracker ignores a note cut at tick 0.
    case 0xC: return !it && y == 0 ? Command{} : Command{fx::Extended, param};
    case 0x0:
    case 0xD:
    case 0xE:
    case 0xF: return {fx::Extended, param};
    default: return {};   // S5y, S9y, SAy
    }
}

Command LetterCommands::translate(int channel, std::uint8_t letter, std::uint8_t param) {
    const bool it = dialect_ == LetterDialect::ImpulseTracker;
    switch (letter) {
    // A set speed: 32 or less is a plain speed change; larger ones keep the
    // any-value-is-a-speed code.
    case 1: return {param <= 32 ? fx::SpeedTempo : fx::SetSpeedS3m, param};
    case 2: return {fx::PositionJump, param};
    case 3: return {fx::PatternBreak, param};
    case 4: return {fx::VolumeSlide, param};
    case 5: return {fx::PortaDown, param};
    case 6: return {fx::PortaUp, param};
    case 7: return {fx::TonePorta, param};
    case 8: return {fx::Vibrato, param};
    case 9: return {fx::Tremor, param};
    case 10: return {fx::Arpeggio, arpeggio(channel, param)};
    case 11: return {fx::VibratoVolSlide, param};
    case 12: return {fx::TonePortaVolSlide, param};
    case 13: return it ? Command{fx::SetChannelVolume, param} : Command{};
    case 14: return it ? Command{fx::ChannelVolumeSlide, param} : Command{};
    case 15: return {fx::SampleOffset, param};
    case 17: return {fx::MultiRetrigger, param};
    case 18: return {fx::Tremolo, param};
    case 19: return special(param);
    // T tempo: Impulse Tracker slides the tempo with T0x (down) and T1x
    // (up). Tempos below 33 cannot be set; Scream Tracker keeps T00.
    case 20:
        if (it && param < 0x20) return {fx::TempoSlide, param};
        return {fx::SpeedTempo, param <= 32 && (it || param != 0) ? std::uint8_t{33} : param};
    case 22: return {fx::SetGlobalVolume, param};
    case 23: return it ? Command{fx::GlobalVolumeSlide, param} : Command{};
    case 26:
        if (!it) return {};
        // Z00..Z7F set the filter cutoff, Z80..Z8F its resonance.
        if (param >= 0x80 && param <= 0x8F) return {fx::FilterResonance, static_cast<std::uint8_t>(param << 4)};
        return {fx::FilterCutoff, static_cast<std::uint8_t>(param << 1)};
    default: return {};
    }
}

}  // namespace trv
