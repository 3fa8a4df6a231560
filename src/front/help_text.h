#pragma once
// The text printed by -h and --version.

#include <string>
#include <vector>

#include "model/options.h"

namespace trv {

class FormatRegistry;
class DriverLayer;

// Items laid out in lines of at most 78 columns, indented by 3, separated
// by ", "; `countItem` (when not empty) follows after two blanks.
std::string wrappedList(const std::vector<std::string>& items, const std::string& countItem);

// The whole help text, showing the settings as they stand now.
std::string helpText(const std::string& programName, const Options& options, const FormatRegistry& formats,
                     const DriverLayer& drivers);

std::string versionLine();

}  // namespace trv
