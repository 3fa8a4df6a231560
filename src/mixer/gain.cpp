/*
 * Scales mix values in place by a decibel gain whose factor is computed once per call.
 */
#include "mixer/gain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trv {

std::int64_t gainFactor(int db) {
    db = std::clamp(db, kMinGainDb, kMaxGainDb);
    return std::llround(65536.0 * std::pow(10.0, db / 20.0));
}

void applyGain(std::int32_t* values, int count, int db) {
    if (db == 0) return;
    const std::int64_t factor = gainFactor(db);
    for (int i = 0; i < count; ++i) {
        // The shift rounds down: at -6 dB (factor 32846) a value of -1 stays -1, while 1 becomes
        // 0.
        const std::int64_t v = (static_cast<std::int64_t>(values[i]) * factor) >> 16;
        values[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    }
}

}  // namespace trv
