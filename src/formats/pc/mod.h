#pragma once
// The Protracker-family module body and its pieces.
//
// The Protracker 3 IFF loader enters the body at the embedded module with
// fromIff set: then the header is not reset, the title and type are left to
// the caller, and the file position is taken as the start of the body. The
// 15-instrument Soundtracker loader shares the instrument records, the
// pattern layout and the sample data of the body.

#include <bitset>
#include <span>

#include "formats/pc/mod_records.h"
#include "load/registry.h"

namespace trv {

int loadModBody(LoadContext& ctx, bool fromIff);

namespace mod {

// How a tracker stored a loop start, and the shortest loop it played.
struct LoopRule {
    int loopStartScale = 2;   // bytes per stored unit
    int minLoopEnd = 9;       // a loop ending before this byte is off
};

// The Instrument, its one SubInstrument and the Sample of each record, in
// order from instrument 0.
void fillInstruments(Module& module, std::span<const SampleHeader> records, LoopRule rule);

// One line of the instrument table printed at verbosity 2.
void reportInstrument(int index, const SampleHeader& record, const Sample& sample, bool looped);

// The effect numbers (0..15) a module's patterns use: a bit per number, as
// the event decoder leaves it; 0 only with a parameter.
using EffectsUsed = std::bitset<16>;

// Reads the header's pattern count of 64-row patterns, one track per
// channel, events row by row; E8x becomes set pan. Prints the "Stored
// patterns" progress without closing its line.
void readPatterns(Reader& file, Module& module, const Options& options, EffectsUsed* used = nullptr);

// Ingests every sample with data, in order, from the module file at its
// position or from files named after the instruments beside it. Prints the
// "Stored samples" progress line.
void readSamples(LoadContext& ctx, bool separateFiles);

}  // namespace mod
}  // namespace trv
