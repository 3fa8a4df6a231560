/*
 * Feeds bytes to loadModule through a real file, using the harness's own registry, module, options
 * and driver layer. openPatchStore has to come before the load if the samples are to be kept.
 */
#include "support/load_sequence_harness.h"

#include "mixer/software_ops.h"

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace trv::test {

LoadSequenceHarness::~LoadSequenceHarness() {
    if (drivers.selected()) drivers.closeDriver();
}

int LoadSequenceHarness::openPatchStore() {
    auto d = std::make_unique<DriverDescriptor>();
    d->name = "patch-store";
    d->description = "silent output for load tests";
    d->ops = softwareMixerOps();
    // The software mixer does the work; these three replacements only open it, close it, and take
    // its output without using it.
    d->ops.Open = [](DriverDescriptor&, DriverLayer& layer, Options& o) { return layer.openMixer(o); };
    d->ops.Close = [](DriverDescriptor&, DriverLayer& layer) { layer.closeMixer(); };
    d->ops.WriteBuffer = [](DriverDescriptor&, DriverLayer& layer, int) { layer.takeOutput(); };
    drivers.registerDriver(std::move(d));
    options.driver = "patch-store";
    return drivers.openDriver(&options);
}

int LoadSequenceHarness::load(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    return loadPath(dir.write(name, bytes));
}

int LoadSequenceHarness::loadPath(const std::string& path) {
    LoadEnv env{formats, module, options, drivers,
                [this](std::uint32_t sum, std::uint64_t size, Options&) {
                    configChecksum = sum;
                    configSize = size;
                    ++configCalls;
                }};
    return loadModule(env, path);
}

}  // namespace trv::test
