// Impulse Tracker modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadIt(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
