// AC1D Packer modules. Not supported yet: every file is passed on to the next loader.
#include "formats/formats.h"

namespace trv {

int loadAc1d(LoadContext&) { return ld::NotThisFormat; }

}  // namespace trv
