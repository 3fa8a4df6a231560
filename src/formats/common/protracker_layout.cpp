/*
 * Shifts a period-list index to the Module's note numbers: index 1 becomes 1 + 36 = 37.
 */
#include "formats/common/protracker_layout.h"

#include "model/module.h"

namespace trv::protracker {

std::uint8_t noteFromIndex(int index) {
    if (index <= 0) return note::None;
    const int n = index + kNoteIndexBase;
    return n <= note::Last ? static_cast<std::uint8_t>(n) : note::None;
}

}  // namespace trv::protracker
