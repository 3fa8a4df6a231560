#pragma once
// Whether a file on disk is a module some registered format takes, so that
// an output about to be written never lands on one.

#include <optional>
#include <string>

#include "load/registry.h"

namespace trv {

// The description of the format that loads the file at path, or nothing
// when no registered format takes it (or it cannot be read). Loads the file
// in a scratch Module and Options, touching nothing of the caller's.
std::optional<std::string> moduleFormatOf(const FormatRegistry& formats, const std::string& path);

}  // namespace trv
