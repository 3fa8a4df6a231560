// Placeholder until the load sequence lands.
#include "load/load_module.h"

namespace trv {

int loadModule(LoadEnv&, const std::string&) { return ld::NotThisFormat; }
std::uint32_t cksum(std::span<const std::uint8_t>) { return 0; }

}  // namespace trv
