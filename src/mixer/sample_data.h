#pragma once
// Reading and writing PCM samples stored in a byte vector (16-bit samples
// in the machine's byte order, as the sample ingestion leaves them).

#include <cstdint>
#include <cstring>

namespace trv {

inline std::int16_t loadS16(const std::uint8_t* p) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeS16(std::uint8_t* p, std::int16_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace trv
