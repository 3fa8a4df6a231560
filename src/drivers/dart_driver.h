#pragma once
// The sound-card driver: the software mixer's output through a ring of four
// device buffers.

#include <memory>
#include <string>
#include <string_view>

#include "mixer/driver.h"
#include "platform/pcm_output.h"

namespace trv {

// The driver on the sound card through ALSA.
std::unique_ptr<DriverDescriptor> makeDartDriver();
// The same driver on another device (tests hand in one of their own).
std::unique_ptr<DriverDescriptor> makeDartDriver(platform::PcmOpener openDevice);

// Whether this driver knows a parameter name, and what is wrong with its
// value (empty when it takes it as given).
bool dartKnowsParam(std::string_view name);
std::string dartParamProblem(std::string_view name, std::string_view value);

}  // namespace trv
