/*
 * Prints the facts of a loaded module and its playing time, each block behind its own verbosity
 * threshold. The thresholds are separate tests, so level 3 prints all three blocks, and the
 * channel line, which needs only level 1, comes last. Both functions only read their arguments.
 */
#include "load/report.h"

#include <algorithm>
#include <cstdio>

#include "model/flags.h"

namespace trv {

void reportLoadedModule(const Options& options, const Module& module) {
    const ModuleHeader& h = module.header;
    if (options.verbosity >= 2) {
        report("Module looping : %s\n", (options.flags & flags::LoopModule) ? "yes" : "no");
        report("Period mode    : %s\n", (h.flags & hdr::LinearPeriods) ? "linear" : "Amiga");
    }
    if (options.verbosity >= 3) {
        report("Amiga range    : %s\n", (h.flags & hdr::AmigaRange) ? "yes" : "no");
        report("Restart pos    : %d\n", h.restartPosition);
        report("Base volume    : %d\n", options.maxVolume);
        report("C4 replay rate : %d\n", options.c4Rate);
        // Reversed stereo shows as a sign: an amplitude of 70 prints as -70%.
        const int amplitude = (options.flags & flags::ReverseStereo) ? -options.panAmplitude : options.panAmplitude;
        report("Channel mixing : %d%% (dynamic pan %s)\n", amplitude,
               (options.flags & flags::DynamicPan) ? "enabled" : "disabled");
    }
    if (options.verbosity >= 1) {
        report("Channels       : %d [ ", h.channelCount);
        // The count above prints as stored; only the loop is held to 0..kMaxChannels.
        const int shown = std::clamp(h.channelCount, 0, kMaxChannels);
        for (int i = 0; i < shown; ++i) report("%x ", module.channels[static_cast<std::size_t>(i)].pan / 16);
        report("]\n");
    }
}

void reportDuration(const Options& options, int milliseconds) {
    if (options.verbosity < 1) return;
    // Minutes and seconds both come from the time with 500 ms added, so they carry together:
    // 119600 ms becomes 120100, giving 2min00s, not 1min60s.
    const long long rounded = (static_cast<long long>(milliseconds) + 500) / 1000;
    const long long minutes = (static_cast<long long>(milliseconds) + 500) / 60000;
    report("%s: %lldmin%02llds\n", (options.flags & flags::LoopModule) ? "One loop time  " : "Estimated time ",
           minutes, rounded % 60);
}

}  // namespace trv
