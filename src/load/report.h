#pragma once
// The load report: the groups of lines that every loader and the load
// sequence print about a module, each gated by the verbosity.

#include <string_view>

#include "base/report.h"
#include "model/module.h"
#include "model/options.h"

namespace trv {

// The lines every loader starts its report with (verbosity 1 and above):
// title, type, tracker, author (each only when not empty) and the song
// length (when not 0).
void reportModuleHeader(const Options& options, int songLength, std::string_view tracker,
                        std::string_view author);

// The lines the load sequence prints after a successful load: looping and
// period mode (verbosity 2), range, restart, volumes, rate and mixing
// (verbosity 3), channel pans (verbosity 1).
void reportLoadedModule(const Options& options, const Module& module);

// The playing time found by the song scan (verbosity 1).
void reportDuration(const Options& options, int milliseconds);

}  // namespace trv
