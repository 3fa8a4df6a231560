#pragma once
// The Protracker-family module body and its pieces.
//
// The Protracker 3 IFF loader enters the body at the embedded module with
// fromIff set: then the header is not reset, the title and type are left to
// the caller, and the file position is taken as the start of the body. The
// 15-instrument Soundtracker and the Startrekker loaders share the
// instrument table of the report and the MOD event decoding.

#include <cstdint>
#include <span>

#include "formats/common/protracker_header.h"
#include "load/registry.h"

namespace trv {

int loadModBody(LoadContext& ctx, bool fromIff);

namespace mod {

// Where the instrument table takes an instrument's loop mark from.
enum class LoopMark { SampleFlag, StoredLength };

// The instrument table of the load report (verbosity 2 and above): one line
// per instrument that has a name or more than 2 bytes of sample, every
// instrument from verbosity 4 on when listEveryAtFour is set.
void reportInstruments(LoadReport& report, const Module& module, std::span<const protracker::SampleRecord> records,
                       bool listEveryAtFour, LoopMark mark = LoopMark::SampleFlag);

// The MOD loader's events: Protracker decoding, and E8x is a note pan.
Event decodeModEvent(std::span<const std::uint8_t, 4> bytes);

}  // namespace mod
}  // namespace trv
