// Promizer 1.0c modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadPm10(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
