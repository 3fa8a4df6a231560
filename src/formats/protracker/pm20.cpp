// Promizer 2.0 modules: the header after 5198 bytes of replay code, and
// finetunes in half steps.
#include "formats/protracker/promizer.h"
#include "formats/formats.h"

namespace trv {

int loadPm20(LoadContext& ctx) {
    return protracker::loadPromizerDictionary(ctx, {.version = "2.0", .start = 5198, .finetuneScale = 8, .samplesAfterGap = true});
}

}  // namespace trv
