#pragma once
// The output drivers, registered by the front end at start-up.

#include <string>
#include <string_view>

namespace trv {
class DriverLayer;
// Registers `file`, then `dart`.
void registerDrivers(DriverLayer& layer);
// What is wrong with a driver parameter "name=value" (or "name:value"),
// empty when a registered driver takes it: a name no driver knows, or a
// value that driver would not take as given.
std::string driverParamProblem(std::string_view param);
// True when a registered driver reads a parameter of this name.
bool driverTakesParam(std::string_view name);
}  // namespace trv
