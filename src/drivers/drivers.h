#pragma once
// The output drivers, registered by the front end at start-up.

namespace trv {
class DriverLayer;
// Registers `file`, then `dart`.
void registerDrivers(DriverLayer& layer);
}  // namespace trv
