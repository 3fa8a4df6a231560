// Noise/Fast/Protracker modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadMod(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
