// Promizer 0.1 modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadPm01(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
