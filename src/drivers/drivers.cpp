// Placeholder until the output drivers land: both are listed, neither opens.
#include "drivers/drivers.h"

#include "mixer/driver_layer.h"

namespace trv {

void registerDrivers(DriverLayer& layer) {
    auto file = std::make_unique<DriverDescriptor>();
    file->name = "file";
    file->description = "file";
    layer.registerDriver(std::move(file));
    auto dart = std::make_unique<DriverDescriptor>();
    dart->name = "dart";
    dart->description = "Direct Audio Realtime";
    layer.registerDriver(std::move(dart));
}

}  // namespace trv
