/*
 * Prints one progress line in pieces; verbosity is tested once, at construction, so the label,
 * dots and line feed are shown or suppressed together.
 */
#include "formats/common/progress_line.h"

#include <string>

#include "base/report.h"

namespace trv {

ProgressLine::ProgressLine(const Options& options, std::string_view label, int count, bool leadingNewline)
    : shown_(options.verbosity >= 1) {
    if (shown_) report("%s%s: %d ", leadingNewline ? "\n" : "", std::string(label).c_str(), count);
}

void ProgressLine::step() const {
    if (shown_) report(".");
}

void ProgressLine::close() const {
    if (shown_) report("\n");
}

}  // namespace trv
