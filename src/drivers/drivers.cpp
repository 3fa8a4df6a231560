#include "drivers/drivers.h"

#include "drivers/dart_driver.h"
#include "drivers/file_driver.h"
#include "mixer/driver_layer.h"

namespace trv {

void registerDrivers(DriverLayer& layer) {
    layer.registerDriver(makeFileDriver());
    layer.registerDriver(makeDartDriver());
}

}  // namespace trv
