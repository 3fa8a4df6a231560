// Loads a module and plays it for at most two seconds of song time through
// the file driver into /dev/null, so the effects, envelopes, voices and the
// mixer meet hostile values too. The last input byte picks interpolation
// and reversed stereo, so both mixing paths are reached.
#include <cstddef>
#include <cstdint>

#include "fuzz_env.h"
#include "model/flags.h"
#include "player/player.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trv::fuzz::isolateFromExternalPrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || trv::fuzz::needsExternalUnpacker(data, size)) return -1;
    static trv::fuzz::FuzzEnv env(trv::fuzz::FuzzEnv::Output::Stereo16);
    env.options.timeLimit = 2;
    env.options.defaultFlags = 0x1000080 | (data[size - 1] & (trv::flags::Interpolate | trv::flags::ReverseStereo));
    if (env.load(data, size) < 0) return 0;
    trv::Player player(env.module, env.options, env.drivers);
    player.playModule();
    return 0;
}
