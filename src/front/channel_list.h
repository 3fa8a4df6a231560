#pragma once
// Channel lists of -M and -S: "1,3-5,,10".

#include <functional>
#include <string_view>

namespace trv {

// Calls mark(channel) for every channel 0..63 the list names, in the order
// given. Items are split at commas (empty ones skipped); "a-b" is a range
// read as two decimal numbers, a range with b below a names nothing.
void forEachListedChannel(std::string_view list, const std::function<void(int)>& mark);

}  // namespace trv
