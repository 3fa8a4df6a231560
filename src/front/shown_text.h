#pragma once
// Text from outside (file names, fields of a module) on its way to the
// terminal: control bytes could move the cursor, retitle the window or
// worse, so they are shown escaped.

#include <string>
#include <string_view>

namespace trv {

// The text with every control byte (below 0x20, and 0x7F) as \xNN and every
// backslash doubled; other bytes, UTF-8 included, unchanged.
std::string shown(std::string_view text);

}  // namespace trv
