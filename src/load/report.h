#pragma once
// Load report output: formatted text on standard error. Callers test the
// verbosity themselves.

#include <cstdarg>

namespace trv {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void report(const char* format, ...);

}  // namespace trv
