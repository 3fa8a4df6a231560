#pragma once
// The rows the player has played since it started (or since the last
// position request), so that a song entered where its own flow never leads
// still ends: coming back to a row already played, with no pattern loop
// running, means the song has begun to repeat.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "model/module.h"

namespace trv {

class PlayedRows {
public:
    void clear() {
        for (auto& rows : counts_) rows.clear();
    }
    // Counts one play of the row; true when it had been played before.
    // Rows inside a running loop repeat by design: a bound on their count
    // stops only loops that a hostile file makes run for ever.
    bool playAgain(int order, int row, bool loopRunning) {
        auto& rows = counts_[static_cast<std::size_t>(std::clamp(order, 0, kOrderListLength - 1))];
        const auto at = static_cast<std::size_t>(std::clamp(row, 0, 255));
        if (rows.size() <= at) rows.resize(at + 1, 0);
        std::uint16_t& count = rows[at];
        const bool before = count != 0;
        if (count < kLoopBound) ++count;
        return loopRunning ? count >= kLoopBound : before;
    }

private:
    static constexpr std::uint16_t kLoopBound = 4096;
    std::array<std::vector<std::uint16_t>, kOrderListLength> counts_;
};

}  // namespace trv
