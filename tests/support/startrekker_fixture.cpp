#include "support/startrekker_fixture.h"

#include <algorithm>

namespace trv::test {

std::vector<std::uint8_t> StartrekkerFixture::build() const {
    const bool wide = eightChannels();
    const int factor = wide ? 2 : 1;
    ModFixture f = base;
    f.signature = mark;
    f.channels = 4;
    int highest = 0;
    for (const std::uint8_t o : orders) highest = std::max<int>(highest, o);
    const int count = patterns.value_or(highest + 1);
    // Each half of a wide pattern is laid out as a four-channel pattern of its own.
    f.patternsWritten = count * factor;
    if (storedOrders) {
        f.orders = *storedOrders;
    } else {
        f.orders.clear();
        for (const std::uint8_t o : orders) f.orders.push_back(static_cast<std::uint8_t>(o * factor));
    }
    f.cells.clear();
    for (const auto& [at, cell] : cells) {
        const auto [pattern, row, channel] = at;
        f.set(pattern * factor + channel / 4, row, channel % 4, cell);
    }
    return f.build();
}

}  // namespace trv::test
