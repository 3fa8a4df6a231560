#pragma once
// Channel lists of -M and -S: "1,3-5,,10".

#include <functional>
#include <string>
#include <string_view>

namespace trv {

// Calls mark(channel) for every channel 0..63 the list names, in the order
// given. Items are split at commas (empty ones skipped); "a-b" is a range
// read as two decimal numbers, a range with b below a names nothing.
void forEachListedChannel(std::string_view list, const std::function<void(int)>& mark);

// What is wrong with a list, or empty when every item is a channel 0..63 or
// a range of them "a-b" with a <= b (an empty a counts as 0, as above).
std::string channelListProblem(std::string_view list);

}  // namespace trv
