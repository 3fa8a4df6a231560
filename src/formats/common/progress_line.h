#pragma once
// The dotted progress lines of the load report.

#include <string_view>

#include "model/options.h"

namespace trv {

// "Label: count " followed by one "." per step and closed by a line feed,
// all at verbosity 1 and above. `leadingNewline` starts the label on a new
// line (the report continues the line of the previous group).
class ProgressLine {
public:
    ProgressLine(const Options& options, std::string_view label, int count, bool leadingNewline = false);
    void step() const;
    void close() const;

private:
    bool shown_;
};

}  // namespace trv
