/*
 * Compares as int before narrowing, so 257 cannot wrap to 1.
 */
#include "formats/common/note_byte.h"

#include "model/module.h"

namespace trv {

std::uint8_t noteInRange(int n) {
    return (n >= 1 && n <= note::Last) ? static_cast<std::uint8_t>(n) : note::None;
}

}  // namespace trv
