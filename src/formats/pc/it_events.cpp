// Impulse Tracker notes and volume column in internal codes.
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

}  // namespace trv::it
