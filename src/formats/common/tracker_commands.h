#pragma once
// Letter commands of Scream Tracker 3 and Impulse Tracker in internal effect
// codes. Impulse Tracker kept Scream Tracker's letters and added some; the
// few places where the two trackers read a letter differently go by dialect.

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/common/command_table.h"

namespace trv {

enum class LetterDialect { ScreamTracker3, ImpulseTracker };

// Translates letter commands (A = 1 .. Z = 26). Arpeggio with a zero
// parameter repeats the channel's last non-zero one; that memory runs across
// patterns, so one translator lives for a whole load.
class LetterCommands {
public:
    explicit LetterCommands(LetterDialect dialect) : dialect_(dialect) {}

    Command translate(int channel, std::uint8_t letter, std::uint8_t param);

private:
    std::uint8_t arpeggio(int channel, std::uint8_t param);

    static constexpr std::size_t kChannels = 64;
    LetterDialect dialect_;
    std::array<std::uint8_t, kChannels> arpeggio_{};
};

}  // namespace trv
