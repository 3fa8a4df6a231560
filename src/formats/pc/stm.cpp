// Scream Tracker 2 modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadStm(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
