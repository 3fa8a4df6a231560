#include "formats/common/pattern_reader.h"

#include "base/report.h"

namespace trv::protracker {

Event& eventAt(Module& module, int pattern, int row, int channel) {
    const int track = module.patterns.at(static_cast<std::size_t>(pattern)).trackIndex.at(static_cast<std::size_t>(channel));
    return module.tracks.at(static_cast<std::size_t>(track)).events.at(static_cast<std::size_t>(row));
}

void reportPatternsStart(const Options& options, int count) {
    if (options.verbosity >= 1) report("Stored patterns: %d ", count);
}

void reportStep(const Options& options) {
    if (options.verbosity >= 1) report(".");
}

}  // namespace trv::protracker
