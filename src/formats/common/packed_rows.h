#pragma once
// Patterns stored as Scream Tracker 3 packs them, a layout Poly Tracker
// and STMIK took over: each entry opens with a byte naming the channel
// (low five bits) and the fields that follow (high three bits); a 0 byte
// ends the row. Which bit means which field is the format's own.

#include <cstdint>

#include "base/reader.h"
#include "formats/common/pattern_layout.h"
#include "model/module.h"

namespace trv {

// What a byte read past the file's end means: the zeros it reads as, or
// the end of the pattern.
enum class PackedEnd { ReadsZeros, EndsPattern };

// Reads one pattern's `rows` rows at the cursor into the pattern's own
// tracks. readFields(event, what) reads the fields `what` (the entry's
// byte) names; an entry for a channel the module does not have is read
// into a scratch event, so the cursor still moves past it.
template <class ReadFields>
void readPackedRows(Reader& file, Module& module, int pattern, int rows, PackedEnd end, ReadFields readFields) {
    const int channels = module.header.channelCount;
    for (int row = 0; row < rows;) {
        const std::uint8_t what = file.u8();
        if (what == 0) {
            ++row;
            continue;
        }
        if (end == PackedEnd::EndsPattern && file.eof()) return;
        const int channel = what & 0x1F;
        Event scratch;
        Event& e = channel < channels
                       ? module.tracks[static_cast<std::size_t>(trackOf(module, pattern, channel))]
                             .events[static_cast<std::size_t>(row)]
                       : scratch;
        readFields(e, what);
    }
}

}  // namespace trv
