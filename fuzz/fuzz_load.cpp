// The whole load sequence on a file's bytes: unpacking, every registered
// loader in probe order, sample ingestion, patch upload and the song scan.
#include <cstddef>
#include <cstdint>

#include "fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trv::fuzz::isolateFromExternalPrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (trv::fuzz::needsExternalUnpacker(data, size)) return -1;   // not worth keeping
    static trv::fuzz::FuzzEnv env;
    env.load(data, size);
    return 0;
}
