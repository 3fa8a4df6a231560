/*
 * Declares the call that fills the session's format registry at start-up.
 */
#pragma once
#include "load/registry.h"

namespace trv {
void registerFormats(FormatRegistry& registry);
}  // namespace trv
