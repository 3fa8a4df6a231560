/*
 * Runs a full trial load into throwaway objects and answers with the format description only if
 * the load succeeds.
 */
#include "load/module_probe.h"

#include "load/load_module.h"
#include "mixer/driver_layer.h"

namespace trv {

std::optional<std::string> moduleFormatOf(const FormatRegistry& formats, const std::string& path) {
    Module module;
    Options options;
    options.verbosity = 0;
    DriverLayer drivers;
    LoadEnv env{formats, module, options, drivers, nullptr};
    if (loadModule(env, path) < 0) return std::nullopt;
    // A loader that leaves moduleType empty still yields "module", so success never returns an
    // empty string.
    return options.moduleType.empty() ? std::string("module") : options.moduleType;
}

}  // namespace trv
