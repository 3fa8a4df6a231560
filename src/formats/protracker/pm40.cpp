// Promizer 4.0 modules: the mark "PM40", then the Promizer 2.0 header
// (orders, sample records, dictionary and sample positions, all counted
// from the header), the index stream, the dictionary and the samples right
// after it. Finetunes are Protracker's own.
//
// The header follows the mark instead of overlapping it: read from offset
// 0, the order-table size would be the characters "40" and no file could
// ever pass.
#include "formats/protracker/promizer.h"
#include "formats/formats.h"

namespace trv {

int loadPm40(LoadContext& ctx) {
    return protracker::loadPromizerDictionary(
        ctx, {.version = "4.0", .mark = "PM40", .start = 4, .finetuneScale = 16, .samplesAfterGap = false});
}

}  // namespace trv
