// Promizer 2.0 modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadPm20(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
