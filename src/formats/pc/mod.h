#pragma once
// The Protracker-family module body, shared with the Protracker 3 IFF
// loader, which enters it at the embedded body with fromIff set: then the
// header is not reset, the title and type are left to the caller, and the
// file position is taken as the start of the body.
//
// The steps after the header are shared too, with the Startrekker loader,
// whose files keep Protracker's layout but store wide patterns in halves.

#include <cstdint>
#include <span>

#include "formats/pc/mod_records.h"
#include "load/registry.h"

namespace trv {

int loadModBody(LoadContext& ctx, bool fromIff);

namespace mod {

// Turns one stored 4-byte event into an Event.
using EventDecoder = Event (*)(std::span<const std::uint8_t, 4> bytes);

// The MOD loader's events: Protracker decoding, and E8x is a note pan.
Event decodeModEvent(std::span<const std::uint8_t, 4> bytes);

// Allocates the pattern and track tables from the header counts (pattern p
// plays tracks p x channels + k, 64 rows each) and reads every pattern at
// the cursor, with the "Stored patterns" progress line. A pattern is stored
// as blocks of blockChannels channels side by side, each block all 64 rows,
// row by row; a Protracker pattern is one block of every channel.
void readPatterns(Reader& file, Module& m, const Options& o, int blockChannels, EventDecoder decode);

// The instrument table of the load report (verbosity 2 and above): one line
// per instrument that has a name or more than 2 bytes of sample, every
// instrument from verbosity 4 on when listEveryAtFour is set.
void reportInstruments(const Options& o, const Module& m, std::span<const SampleHeader> records,
                       bool listEveryAtFour);

// Ingests every sample that has a length, in order, from the module file at
// the cursor, or from files next to it named after the instruments, with
// the "Stored samples" progress line.
void readSamples(LoadContext& ctx, bool separateFiles);

}  // namespace mod
}  // namespace trv
