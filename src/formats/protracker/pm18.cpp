// Promizer 1.8a modules: the header after 4456 bytes of replay code.
#include "formats/protracker/promizer.h"
#include "formats/formats.h"

namespace trv {

int loadPm18(LoadContext& ctx) { return protracker::loadPromizerStream(ctx, "1.8a", 4456); }

}  // namespace trv
