#pragma once
// PCM to a file or to standard output: raw, or in a WAV container when
// the output file is named *.wav.

#include <memory>

#include "mixer/driver.h"

namespace trv {

std::unique_ptr<DriverDescriptor> makeFileDriver();

}  // namespace trv
