// The Impulse Tracker sample decompressor. The first byte selects the
// variant (bit 0: 16-bit, bit 1: IT 2.15), the next three give the output
// size (up to 128 KiB, so several blocks fit), the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pc/it_samples.h"
#include "base/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1;
    const bool sixteenBit = data[0] & 1;
    const bool it215 = data[0] & 2;
    const std::size_t outSize = data[1] | (data[2] << 8) | ((data[3] & 1u) << 16);
    std::vector<std::uint8_t> out(outSize);
    trv::Reader in({data + 4, size - 4});
    trv::decompressItSample(in, out, sixteenBit, it215);
    return 0;
}
