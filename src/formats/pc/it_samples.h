#pragma once
// Impulse Tracker 2.14 / 2.15 sample compression: blocks of variable-width
// delta codes, read least significant bit first.

#include <cstdint>
#include <span>

#include "base/reader.h"

namespace trv {

// Decodes out.size() bytes of sample data (out.size() / 2 little-endian
// samples when sixteenBit) from the blocks at the reader's position.
// it215 selects the second-order (IT 2.15) integration. The output is
// cleared first; on a damaged stream decoding stops, the rest stays zero
// and the result is false. Never reads or writes outside its arguments.
bool decompressItSample(Reader& in, std::span<std::uint8_t> out, bool sixteenBit, bool it215);

}  // namespace trv
