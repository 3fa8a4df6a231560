/*
 * Formats printf-style arguments straight to stderr, adding no newline of its own.
 */
#include "base/report.h"

#include <cstdarg>
#include <cstdio>

namespace trv {

void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace trv
