#pragma once
// Diagnostic and report output: formatted text on standard error, so that
// PCM written to standard output stays clean. Callers test the verbosity.

namespace trv {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void report(const char* format, ...);

}  // namespace trv
