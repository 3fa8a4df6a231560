/*
 * Building blocks for loaders: they guard notes, set up instruments, lay out tracks and print
 * progress, each working directly on the object it is given.
 */
#include "formats/common/pc_loader_steps.h"

#include <string>

#include "base/pitch.h"
#include "base/report.h"

namespace trv::pcload {

std::uint8_t noteInRange(int n) {
    // The range is tested on the int, before narrowing: 257 gives None, where a bare cast would
    // wrap it to note 1.
    return (n >= 1 && n <= note::Last) ? static_cast<std::uint8_t>(n) : note::None;
}

SubInstrument& oneSampleInstrument(Instrument& ins, int sampleIndex, int volume) {
    // Replaces whatever the instrument held, so references to its earlier entries are no longer
    // valid.
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    sub.volume = volume;
    sub.pan = 128;
    sub.sampleIndex = sampleIndex;
    return sub;
}

void layOutTracks(Module& module, int rows) {
    const int channels = module.header.channelCount;
    // Must precede both loops, which walk the tables it allocates.
    module.allocatePatterns();
    for (Track& t : module.tracks) t = Track(rows);
    for (int k = 0; k < module.header.patternCount; ++k) {
        Pattern& p = module.patterns[static_cast<std::size_t>(k)];
        p.rows = rows;
        p.trackIndex.resize(static_cast<std::size_t>(channels));
        // With 4 channels, pattern 2 gets tracks 8 to 11, so no two patterns share one.
        for (int c = 0; c < channels; ++c) p.trackIndex[static_cast<std::size_t>(c)] = trackOf(module, k, c);
    }
}

void setMiddleCRate(SubInstrument& sub, int rate) {
    const RateNote rn = rateToNote(rate);
    sub.transpose = rn.transpose;
    sub.finetune = rn.finetune;
}

ProgressLine::ProgressLine(const Options& options, std::string_view label, int count, bool leadingNewline)
    : shown_(options.verbosity >= 1) {
    // The view need not end in a NUL, which %s relies on, hence the copy.
    if (shown_) report("%s%s: %d ", leadingNewline ? "\n" : "", std::string(label).c_str(), count);
}

void ProgressLine::step() const {
    if (shown_) report(".");
}

void ProgressLine::close() const {
    if (shown_) report("\n");
}

}  // namespace trv::pcload
