/*
 * Opens one file driver over freshly filled registries and then feeds byte buffers to the module
 * loader. Drivers have to be registered before openDriver can find the one named in options. Each
 * load reuses the same module, options and open driver until the destructor closes it.
 */
#include "fuzz_env.h"

#include <cstdlib>
#include <vector>

#include "depack/packers.h"
#include "drivers/drivers.h"
#include "front/register_formats.h"
#include "load/load_module.h"

namespace trv::fuzz {

FuzzEnv::FuzzEnv(Output output) {
    registerFormats(formats);
    registerDrivers(drivers);
    drivers.allocateMuteTable(kMaxChannels);
    // An open driver gives the load a patch table, so samples are stored
    // and uploaded.
    options.driver = "file";
    options.outputFile = "/dev/null";
    options.frequency = 8000;
    // Mono16 leaves outputFormat at its default; only Stereo16 changes it.
    if (output == Output::Stereo16) options.outputFormat &= ~outfmt::Mono;
    if (drivers.openDriver(&options) != 0) std::abort();
}

FuzzEnv::~FuzzEnv() { drivers.closeDriver(); }

int FuzzEnv::load(const std::uint8_t* data, std::size_t size) {
    LoadEnv env{formats, module, options, drivers, {}};
    return loadModuleData(env, "fuzz-input", std::vector<std::uint8_t>(data, data + size));
}

void isolateFromExternalPrograms() { setenv("PATH", "/nonexistent-trv-fuzz", 1); }

bool needsExternalUnpacker(const std::uint8_t* data, std::size_t size) {
    return depack::isExternal(depack::detectPacker({data, size}));
}

}  // namespace trv::fuzz
