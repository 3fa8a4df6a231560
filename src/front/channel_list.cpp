/*
 * Walks a comma separated channel list with the same splitting in two functions that share no
 * state. One marks the channels and quietly limits what lies out of range; the other marks nothing
 * and returns a message about the first item it cannot accept. A caller that wants errors reported
 * has to ask for the problem separately, since marking returns nothing.
 */
#include "front/channel_list.h"

#include "front/numbers.h"

namespace trv {

void forEachListedChannel(std::string_view list, const std::function<void(int)>& mark) {
    constexpr int kChannels = 64;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // After the last item the rest becomes empty, which ends the loop.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (item.empty()) continue;
        const std::size_t dash = item.find('-');
        const int from = parseDecimal(item.substr(0, dash));
        const int to = dash == std::string_view::npos ? from : parseDecimal(item.substr(dash + 1));
        // "60-70" marks 60 to 63, and "5-3" fails the first test at once and marks nothing.
        for (int ch = from < 0 ? 0 : from; ch <= to && ch < kChannels; ++ch) mark(ch);
    }
}

std::string channelListProblem(std::string_view list) {
    constexpr long long kLast = 63;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (item.empty()) continue;
        const std::size_t dash = item.find('-');
        const std::string_view first = item.substr(0, dash);
        // Only an item with a dash may lack its first number: "-5" is the range 0 to 5.
        const auto from = first.empty() && dash != std::string_view::npos ? std::optional<long long>(0)
                                                                          : wholeNumber(first, false);
        const auto to = dash == std::string_view::npos ? from : wholeNumber(item.substr(dash + 1), false);
        const std::string shownItem(item);
        if (!from || !to || *from < 0 || *to < 0) return "'" + shownItem + "' is not a channel or a range a-b";
        if (*from > kLast || *to > kLast) return "'" + shownItem + "' names a channel past 63";
        if (*to < *from) return "'" + shownItem + "' is a range that ends before it starts";
    }
    return {};
}

}  // namespace trv
