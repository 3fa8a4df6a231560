// Kefrens Sound Machine modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadKsm(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
