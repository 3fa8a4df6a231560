#pragma once
// Composes the project's demo song: a short original 4-channel Protracker
// module (drums, bass, lead and chord arpeggios) whose samples are
// synthesized here. examples/tarvelo-demo.mod is this function's output.

#include <cstdint>
#include <vector>

namespace trv::test {

std::vector<std::uint8_t> composeDemoModule();

}  // namespace trv::test
