#pragma once
// Runs one format loader on a byte image, with the Module, Options and
// driver layer set up as the load sequence leaves them before probing.

#include <cstdint>
#include <memory>
#include <vector>

#include "load/registry.h"
#include "mixer/driver_layer.h"

namespace trv::test {

struct LoaderRun {
    std::vector<std::uint8_t> bytes;
    Module module;
    Options options;
    DriverLayer drivers;
    int result = 0;
};

inline std::unique_ptr<LoaderRun> runLoader(LoaderFn loader, std::vector<std::uint8_t> bytes, int verbosity = 0) {
    auto run = std::make_unique<LoaderRun>();
    run->bytes = std::move(bytes);
    run->options.verbosity = verbosity;
    run->options.c4Rate = 8287;
    run->options.flags = run->options.defaultFlags & ~0x1000000;
    for (int i = 0; i < kMaxChannels; ++i)
        run->module.channels[static_cast<std::size_t>(i)].pan = 255 * (((i + 1) / 2) % 2);
    Reader file(run->bytes);
    LoadContext ctx{file, run->module, run->options, run->drivers};
    run->result = loader(ctx);
    return run;
}

}  // namespace trv::test
