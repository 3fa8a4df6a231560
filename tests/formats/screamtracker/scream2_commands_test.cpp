// Scream Tracker 2 letters to internal effects: STX has no M, N and O.
#include "formats/screamtracker/scream2_commands.h"

#include <gtest/gtest.h>

#include "model/effects.h"

namespace trv::scream2 {
namespace {

TEST(Scream2Commands, StoredToEffect) {
    struct Case {
        int number;
        std::uint8_t param;
        Command stm, stx;
    };
    const Case cases[] = {
        {1, 0x60, {fx::SpeedTempo, 0x06}, {fx::SpeedTempo, 0x06}},   // the speed in the high nibble
        {11, 0x44, {0x90, 0x44}, {0x90, 0x44}},                       // K: kept, not played
        {13, 0x40, {fx::SpeedTempo, 0x04}, {}},                       // M, N, O: STM only
        {14, 0x02, {fx::PositionJump, 0x02}, {}},
        {15, 0x02, {fx::PatternBreak, 0x02}, {}},
        {16, 0x02, {}, {}},
        {-1, 0x02, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translate(Layout::Stm, c.number, c.param), c.stm) << c.number;
        EXPECT_EQ(translate(Layout::Stx, c.number, c.param), c.stx) << c.number;
    }
}

}  // namespace
}  // namespace trv::scream2
