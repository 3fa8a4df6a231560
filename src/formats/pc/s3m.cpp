// Scream Tracker 3 modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadS3m(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
