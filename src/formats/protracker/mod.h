#pragma once
// The Protracker-family module body and its pieces.
//
// The Protracker 3 IFF loader enters the body at the embedded module with
// fromIff set: then the header is not reset, the title and type are left to
// the caller, and the file position is taken as the start of the body. The
// 15-instrument Soundtracker loader shares the instrument records, the
// pattern layout and the sample data of the body; the Startrekker loader,
// whose files keep Protracker's layout but store wide patterns in halves,
// shares the steps after the header.

#include <bitset>
#include <cstdint>
#include <span>

#include "formats/common/mod_records.h"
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

// The instrument table of the load report (verbosity 2 and above): one line
// per instrument that has a name or more than 2 bytes of sample, every
// instrument from verbosity 4 on when listEveryAtFour is set.
void reportInstruments(const Options& options, const Module& module, std::span<const SampleHeader> records,
                       bool listEveryAtFour);

// Turns one stored 4-byte event into an Event.
using EventDecoder = Event (*)(std::span<const std::uint8_t, 4> bytes);

// The MOD loader's events: Protracker decoding, and E8x is a note pan.
Event decodeModEvent(std::span<const std::uint8_t, 4> bytes);

// The effect numbers (0..15) a module's patterns use: a bit per number, as
// Protracker decoding leaves it; 0 only with a parameter.
using EffectsUsed = std::bitset<16>;

// Allocates the pattern and track tables from the header counts (pattern p
// plays tracks p x channels + k, 64 rows each) and reads every pattern at
// the cursor. A pattern is stored as blocks of blockChannels channels side
// by side, each block all 64 rows, row by row; a Protracker pattern is one
// block of every channel. Prints the "Stored patterns" progress without
// closing its line.
void readPatterns(Reader& file, Module& module, const Options& options, int blockChannels, EventDecoder decode,
                  EffectsUsed* used = nullptr);

// Ingests every sample with data, in order, from the module file at its
// position or from files named after the instruments beside it. Prints the
// "Stored samples" progress line.
void readSamples(LoadContext& ctx, bool separateFiles);

}  // namespace mod
}  // namespace trv
