#pragma once
// Raw PCM to a file or to standard output.

#include <memory>

#include "mixer/driver.h"

namespace trv {

std::unique_ptr<DriverDescriptor> makeFileDriver();

}  // namespace trv
