#pragma once
// Runs one format loader on a byte image, with the Module, Options and
// driver layer set up as the load sequence leaves them before probing.

#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/drivers.h"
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

struct LoaderSetup {
    int verbosity = 0;
    // Opens the file driver (to /dev/null) first, so ingested samples are
    // kept in the patch store where the test can look at them.
    bool keepPatches = false;
    int defaultFlags = Options{}.defaultFlags;
};

inline std::unique_ptr<LoaderRun> runLoader(LoaderFn loader, std::vector<std::uint8_t> bytes, LoaderSetup setup) {
    auto run = std::make_unique<LoaderRun>();
    run->bytes = std::move(bytes);
    Options& o = run->options;
    o.verbosity = setup.verbosity;
    o.defaultFlags = setup.defaultFlags;
    if (setup.keepPatches) {
        registerDrivers(run->drivers);
        o.driver = "file";
        o.outputFile = "/dev/null";
        if (run->drivers.openDriver(&o) != 0) return run;
    }
    o.c4Rate = 8287;
    o.flags = o.defaultFlags & ~0x1000000;
    for (int i = 0; i < kMaxChannels; ++i)
        run->module.channels[static_cast<std::size_t>(i)].pan = 255 * (((i + 1) / 2) % 2);
    Reader file(run->bytes);
    LoadContext ctx{file, run->module, run->options, run->drivers};
    run->result = loader(ctx);
    return run;
}

inline std::unique_ptr<LoaderRun> runLoader(LoaderFn loader, std::vector<std::uint8_t> bytes, int verbosity = 0) {
    return runLoader(loader, std::move(bytes), LoaderSetup{.verbosity = verbosity});
}

}  // namespace trv::test
