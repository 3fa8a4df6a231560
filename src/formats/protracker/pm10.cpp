// Promizer 1.0c modules: the header after 4452 bytes of replay code.
#include "formats/protracker/promizer.h"
#include "formats/formats.h"

namespace trv {

int loadPm10(LoadContext& ctx) { return protracker::loadPromizerStream(ctx, "1.0c", 4452); }

}  // namespace trv
