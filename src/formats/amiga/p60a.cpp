// The Player 6.0a modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadP60a(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
