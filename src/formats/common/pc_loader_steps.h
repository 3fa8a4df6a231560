#pragma once
// Steps the small PC tracker loaders (STM, STX, MTM, 669, FAR, ULT) share:
// one-sample instruments, tracks laid out pattern by pattern, the dotted
// progress lines of the load report, and the note-range guard.

#include <cstdint>
#include <string>
#include <string_view>

#include "load/registry.h"
#include "model/module.h"
#include "model/options.h"

namespace trv::pcload {

// A stored note that lands outside 1..96 would read as key off, cut or
// fade (or wrap in the byte): it is no note.
std::uint8_t noteInRange(int note);

// The instrument plays one sample, `sampleIndex`, at the given default
// volume, centred. Returns the SubInstrument for the loader to finish.
SubInstrument& oneSampleInstrument(Instrument& ins, int sampleIndex, int volume);

// Every Track gets `rows` rows, and pattern k uses tracks k * channels + c.
void layOutTracks(Module& module, int rows);

// Track index of a channel in a pattern laid out by layOutTracks.
inline int trackOf(const Module& module, int pattern, int channel) {
    return pattern * module.header.channelCount + channel;
}

// A sample's C-4 rate given as a middle-C rate in Hz: transpose and
// finetune for the SubInstrument.
void setMiddleCRate(SubInstrument& sub, int rate);

// "Label: count " followed by one "." per step and closed by a line feed,
// all at verbosity 1 and above. `leadingNewline` starts the label on a new
// line (the report continues the line of the previous group).
class ProgressLine {
public:
    ProgressLine(const Options& options, std::string_view label, int count, bool leadingNewline = false);
    void step() const;
    void close() const;

private:
    bool shown_;
};

}  // namespace trv::pcload
