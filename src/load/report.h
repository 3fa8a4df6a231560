#pragma once
// Load report output: formatted text on standard error. Callers test the
// verbosity themselves, except in the helpers below that print whole groups
// of lines.

#include <cstdarg>
#include <string_view>

#include "model/module.h"
#include "model/options.h"

namespace trv {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void report(const char* format, ...);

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
