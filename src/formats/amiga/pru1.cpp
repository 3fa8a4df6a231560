// ProRunner 1.0 modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadPru1(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
