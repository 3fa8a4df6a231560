#pragma once
// The Protracker-family module body, shared with the Protracker 3 IFF
// loader, which enters it at the embedded body with fromIff set: then the
// header is not reset, the title and type are left to the caller, and the
// file position is taken as the start of the body.

#include "load/registry.h"

namespace trv {

int loadModBody(LoadContext& ctx, bool fromIff);

}  // namespace trv
