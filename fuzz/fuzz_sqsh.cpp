// The built-in XPK SQSH decompressor on a whole file's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "depack/sqsh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    trv::depack::unpackSqsh({data, size}, out);
    return 0;
}
