#pragma once
// Runs module bytes through the whole load sequence: writes them to a file
// in a private temporary directory and calls loadModule with a registry of
// the caller's choice and a driver layer that is never opened (see
// single_loader_run.h for calling one loader directly).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "load/load_module.h"
#include "load/registry.h"
#include "mixer/driver_layer.h"
#include "model/module.h"
#include "model/options.h"
#include "support/temp_dir.h"

namespace trv::test {

struct LoadSequenceHarness {
    FormatRegistry formats;
    Module module;
    Options options;
    DriverLayer drivers;
    TempDir dir;
    std::uint32_t configChecksum = 0;   // what the per-module configuration hook saw
    std::uint64_t configSize = 0;
    int configCalls = 0;

    LoadSequenceHarness() = default;
    explicit LoadSequenceHarness(LoaderFn loader) { formats.addFormat("T", "under test", loader); }
    ~LoadSequenceHarness();
    LoadSequenceHarness(const LoadSequenceHarness&) = delete;
    LoadSequenceHarness& operator=(const LoadSequenceHarness&) = delete;

    // Opens a silent software-mixed driver, so that the patch store keeps
    // what sample ingestion stores (drivers.patch(n) after a load, with the
    // upload's guard samples added). Returns the driver layer's result.
    int openPatchStore();

    // Loads bytes written as `name` in the harness directory.
    int load(const std::vector<std::uint8_t>& bytes, const std::string& name = "module.bin");
    // Loads a file by path.
    int loadPath(const std::string& path);
};

}  // namespace trv::test
