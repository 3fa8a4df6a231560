#pragma once
// The lines the load sequence itself prints about a loaded module, each
// gated by the verbosity (what the loaders say is in load_report.h).

#include "base/report.h"
#include "model/module.h"
#include "model/options.h"

namespace trv {

// The lines the load sequence prints after a successful load: looping and
// period mode (verbosity 2), range, restart, volumes, rate and mixing
// (verbosity 3), channel pans (verbosity 1).
void reportLoadedModule(const Options& options, const Module& module);

// The playing time found by the song scan (verbosity 1).
void reportDuration(const Options& options, int milliseconds);

}  // namespace trv
