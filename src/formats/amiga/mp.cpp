// Module Protector modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadMp(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
