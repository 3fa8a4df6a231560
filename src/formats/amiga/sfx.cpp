// SoundFX 1.3 modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadSfx(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
