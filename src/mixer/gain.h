#pragma once
// The master gain: the mix buffer scaled in whole decibels before it is
// converted, saturating instead of wrapping.

#include <cstdint>

namespace trv {

// The range of the master gain, in dB.
inline constexpr int kMinGainDb = -24;
inline constexpr int kMaxGainDb = 24;

// The gain as a 16.16 fixed-point factor (0 dB is exactly 65536).
std::int64_t gainFactor(int db);
// Scales `count` mix values by the gain; values beyond the 32-bit range
// stay at its ends.
void applyGain(std::int32_t* values, int count, int db);

}  // namespace trv
