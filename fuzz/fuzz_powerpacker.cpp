// The built-in PowerPacker decompressor on a whole file's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "depack/powerpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    trv::depack::unpackPowerPacker({data, size}, out);
    return 0;
}
