// Placeholder until the depackers land: every file counts as unpacked.
#include "depack/depack.h"

namespace trv {

int decrunchFile(const std::string&, std::vector<std::uint8_t>&, const Options&) { return 0; }

}  // namespace trv
