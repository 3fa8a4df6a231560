/*
 * Registers the output drivers with the layer and checks driver parameters given as text. Both
 * parameter functions ask only the dart driver's name and value checks, so a name it does not know
 * is refused.
 */
#include "drivers/drivers.h"

#include "drivers/dart_driver.h"
#include "drivers/file_driver.h"
#include "mixer/driver_layer.h"

namespace trv {

void registerDrivers(DriverLayer& layer) {
    layer.registerDriver(makeFileDriver());
    layer.registerDriver(makeDartDriver());
}

bool driverTakesParam(std::string_view name) { return dartKnowsParam(name); }

std::string driverParamProblem(std::string_view param) {
    while (!param.empty() && (param.front() == ' ' || param.front() == '\t')) param.remove_prefix(1);
    // The first separator splits: "device=hw:0" gives the name "device" and the value "hw:0". With
    // neither sign present the whole text is the name and the value is empty.
    const std::size_t split = param.find_first_of("=:");
    const std::string_view name = param.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? std::string_view{} : param.substr(split + 1);
    if (!dartKnowsParam(name)) return "unknown driver parameter (the drivers take sharing, device and buffer)";
    const std::string problem = dartParamProblem(name, value);
    return problem.empty() ? problem : std::string(name) + ": " + problem;
}

}  // namespace trv
