#pragma once
// The operation table of a driver that mixes in software: the software
// mixer's voice, patch and event-word operations, empty operations in
// every other slot. A driver fills in Open, Close and WriteBuffer.

#include "mixer/driver.h"

namespace trv {

DriverOps softwareMixerOps();

}  // namespace trv
