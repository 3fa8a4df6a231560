#pragma once
// Calls one format loader directly on a byte image, with no file, unpacking
// or probing around it: the Module and Options are prepared as the load
// sequence prepares them before it probes (see load_sequence_harness.h for
// a run through the whole sequence).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/drivers.h"
#include "load/load_module.h"
#include "load/registry.h"
#include "mixer/driver_layer.h"

namespace trv::test {

struct LoaderRun {
    std::vector<std::uint8_t> bytes;
    Module module;
    Options options;
    DriverLayer drivers;
    LoadReport report;   // what the loader said, as the load sequence would print it
    int result = 0;
    // The report as printed at the run's verbosity.
    std::string reportText() const { return renderLoadReport(report, options.verbosity); }
};

struct LoaderSetup {
    int verbosity = 0;
    // Opens the file driver (to /dev/null) first, so ingested samples are
    // kept in the patch store where the test can look at them.
    bool keepPatches = false;
    int defaultFlags = Options{}.defaultFlags;
    // The module's file name, for loaders that look for files beside it.
    std::string path{};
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
    resetModuleOptions(o, setup.path, run->bytes.size());
    resetModule(run->module, o);
    Reader file(run->bytes);
    LoadContext ctx{file, run->module, run->options, run->drivers, run->report};
    run->result = loader(ctx);
    return run;
}

inline std::unique_ptr<LoaderRun> runLoader(LoaderFn loader, std::vector<std::uint8_t> bytes, int verbosity = 0) {
    return runLoader(loader, std::move(bytes), LoaderSetup{.verbosity = verbosity});
}

}  // namespace trv::test
