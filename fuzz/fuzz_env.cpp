#include "fuzz_env.h"

#include <cstdlib>
#include <vector>

#include "drivers/drivers.h"
#include "front/register_formats.h"
#include "load/load_module.h"

namespace trv::fuzz {

FuzzEnv::FuzzEnv() {
    registerFormats(formats);
    registerDrivers(drivers);
    options.verbosity = 0;
}

int FuzzEnv::load(const std::uint8_t* data, std::size_t size) {
    LoadEnv env{formats, module, options, drivers, {}};
    return loadModuleData(env, "fuzz-input", std::vector<std::uint8_t>(data, data + size));
}

void isolateFromExternalPrograms() { setenv("PATH", "/nonexistent-trv-fuzz", 1); }

bool needsExternalUnpacker(const std::uint8_t*, std::size_t) { return false; }

}  // namespace trv::fuzz
