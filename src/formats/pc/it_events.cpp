// Impulse Tracker notes, volume column and letter commands in internal codes.
#include "formats/pc/it.h"

#include "model/effects.h"

namespace trv::it {

std::uint8_t convertNote(std::uint8_t n) {
    switch (n) {
    case 0xFF: return note::KeyOff;
    case 0xFE: return note::Cut;
    case 0xFD: return note::Fade;
    default: break;
    }
    if (n <= 10) return note::None;
    const int converted = n - 11;
    return converted > 98 ? note::None : static_cast<std::uint8_t>(converted);
}

void applyVolumeColumn(Event& e, std::uint8_t v) {
    const auto second = [&e](std::uint8_t effect, int param) {
        e.effect2 = effect;
        e.param2 = static_cast<std::uint8_t>(param);
    };
    if (v <= 64) e.volume = static_cast<std::uint8_t>(v + 1);
    else if (v <= 74) second(fx::Extended, 0xA0 + (v - 65));
    else if (v <= 84) second(fx::Extended, 0xB0 + (v - 75));
    else if (v <= 94) second(fx::VolumeColumnSlide, (v - 85) * 16);
    else if (v <= 104) second(fx::VolumeColumnSlide, v - 95);
    else if (v <= 114) second(fx::PortaDown, (v - 105) * 4);
    else if (v <= 124) second(fx::PortaUp, (v - 115) * 4);
    else if (v >= 128 && v <= 192) second(fx::SetNotePan, ((v == 192 ? 191 : v) * 4) & 0xFF);
    else if (v >= 193 && v <= 202) second(fx::TonePorta, (1 << (v - 193)) & 0xFF);
}

namespace {

Command special(std::uint8_t param) {
    const std::uint8_t y = param & 0x0F;
    const auto ext = [](int high, std::uint8_t low) {
        return Command{fx::Extended, static_cast<std::uint8_t>(high << 4 | low)};
    };
    switch (param >> 4) {
    case 0x1: return ext(fx::ext::Glissando, y);
    case 0x2: return ext(fx::ext::SetFinetune, y);
    case 0x3: return ext(fx::ext::VibratoWaveform, y);
    case 0x4: return ext(fx::ext::TremoloWaveform, y);
    case 0x6: return ext(fx::ext::PatternDelay, y);
    case 0x7: return {fx::InstrumentControl, y};
    case 0x8: return {fx::SetNotePan, static_cast<std::uint8_t>(y << 4)};
    case 0xB: return ext(fx::ext::PatternLoop, y);
    case 0x5:
    case 0x9:
    case 0xA: return {};
    default: return {fx::Extended, param};   // S0y, SCy, SDy, SEy, SFy
    }
}

}  // namespace

Command CommandTranslator::translate(int channel, std::uint8_t letter, std::uint8_t param) {
    switch (letter) {
    case 1: return {screamSpeedCode(param), param};                       // A
    case 2: return {fx::PositionJump, param};                             // B
    case 3: return {fx::PatternBreak, param};                             // C
    case 4: return {fx::VolumeSlide, param};                              // D
    case 5: return {fx::PortaDown, param};                                // E
    case 6: return {fx::PortaUp, param};                                  // F
    case 7: return {fx::TonePorta, param};                                // G
    case 8: return {fx::Vibrato, param};                                  // H
    case 9: return {fx::Tremor, param};                                   // I
    case 10: return {fx::Arpeggio, arpeggio_.apply(static_cast<std::size_t>(channel), param)};  // J
    case 11: return {fx::VibratoVolSlide, param};                         // K
    case 12: return {fx::TonePortaVolSlide, param};                       // L
    case 13: return {fx::SetChannelVolume, param};                        // M
    case 14: return {fx::ChannelVolumeSlide, param};                      // N
    case 15: return {fx::SampleOffset, param};                            // O
    case 17: return {fx::MultiRetrigger, param};                          // Q
    case 18: return {fx::Tremolo, param};                                 // R
    case 19: return special(param);                                       // S
    case 20: return {fx::SpeedTempo, param <= 32 ? std::uint8_t{33} : param};  // T
    case 22: return {fx::SetGlobalVolume, param};                         // V
    case 23: return {fx::GlobalVolumeSlide, param};                       // W
    case 26:                                                              // Z
        if (param >= 0x80 && param <= 0x8F) return {fx::FilterResonance, static_cast<std::uint8_t>(param << 4)};
        return {fx::FilterCutoff, static_cast<std::uint8_t>(param << 1)};
    default: return {};
    }
}

}  // namespace trv::it
