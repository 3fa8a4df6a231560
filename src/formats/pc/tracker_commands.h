#pragma once
// Pieces of command translation that the Scream Tracker and Impulse Tracker
// loaders share.

#include <array>
#include <cstddef>
#include <cstdint>

namespace trv {

// Arpeggio with a zero parameter repeats the channel's last non-zero one.
// The memory runs across patterns, so one object lives for a whole load.
template <std::size_t Channels>
class ArpeggioMemory {
public:
    std::uint8_t apply(std::size_t channel, std::uint8_t param) {
        if (channel >= Channels) return param;
        if (param != 0) memory_[channel] = param;
        return memory_[channel];
    }

private:
    std::array<std::uint8_t, Channels> memory_{};
};

// Set-speed commands that name a speed of 32 or less are plain speed
// changes; larger ones keep the any-value-is-a-speed code.
inline std::uint8_t screamSpeedCode(std::uint8_t param) { return param <= 32 ? 0x0F : 0xA3; }

// An internal effect code and its parameter.
struct Command {
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    bool operator==(const Command&) const = default;
};

}  // namespace trv
