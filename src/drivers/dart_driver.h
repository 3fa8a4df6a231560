#pragma once
// The sound-card driver: the software mixer's output through a ring of four
// device buffers.

#include <memory>

#include "mixer/driver.h"

namespace trv {

std::unique_ptr<DriverDescriptor> makeDartDriver();

}  // namespace trv
