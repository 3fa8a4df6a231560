// The sound-card driver is listed with its parameters; until its device
// layer exists its open reports that the device cannot be initialised.
#include "drivers/dart_driver.h"

#include "mixer/driver_layer.h"
#include "mixer/software_ops.h"

namespace trv {

std::unique_ptr<DriverDescriptor> makeDartDriver() {
    auto d = std::make_unique<DriverDescriptor>();
    d->name = "dart";
    d->description = "OS/2 Direct Audio Realtime";
    d->help = {"sharing={Y,N}", "Device Sharing    (default is N)",
               "device=val",    "OS/2 Audio Device (default is 0 auto-detect)",
               "buffer=val",    "Audio buffer size (default is 16)"};
    d->ops = softwareMixerOps();
    d->ops.Open = [](DriverDescriptor&, DriverLayer&, Options&) { return drv::DeviceFailure; };
    d->ops.Close = [](DriverDescriptor&, DriverLayer& layer) { layer.closeMixer(); };
    d->ops.WriteBuffer = [](DriverDescriptor&, DriverLayer& layer, int) { layer.takeOutput(); };
    return d;
}

}  // namespace trv
