// A song started at any order ends by itself: where the song's own flow
// leads there, at the song's end; where it never does (orders kept for
// another part of a game), when the walk from that order comes round
// again. The estimate is the time from the start order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "model/effects.h"
#include "player/player.h"
#include "player/song_scan.h"
#include "support/module_builder.h"
#include "support/player_harness.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

// Four patterns of 64 rows (120 ms a row). Orders 0 and 1 are the song
// (1 jumps back to 0); orders 2 and 3 are a second tune the song never
// reaches (3 jumps back to 2).
Module twoTunes() {
    ModuleBuilder b(4, 4, 64);
    b.at(1, 63, 0) = ev(0, 0, 0, fx::PositionJump, 0);
    b.at(3, 63, 0) = ev(0, 0, 0, fx::PositionJump, 2);
    return b.build();
}

// The same second tune with a pattern loop inside: rows 0..3 of order 2
// play four times; the loop alone must not end the song.
Module secondTuneWithLoop() {
    Module m = twoTunes();
    ModuleBuilder b(4, 4, 64);
    b.module() = m;
    b.at(2, 0, 1) = ev(0, 0, 0, fx::Extended, 0x60);
    b.at(2, 3, 1) = ev(0, 0, 0, fx::Extended, 0x63);
    return b.build();
}

struct StartCase {
    std::string name;
    std::function<Module()> song;
    int start;
    int rowsPlayed;   // rows the player plays before it ends by itself
    int estimateMs;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartOrders : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartOrders, EndByThemselvesAndEstimateFromTheStart) {
    const StartCase& c = GetParam();
    Module scanned = c.song();
    Options o;
    o.startOrder = c.start;
    EXPECT_EQ(scanSong(scanned, o), c.estimateMs);

    PlayerHarness h(c.song());
    h.options.startOrder = c.start;
    // Far beyond any case: reaching it means the song never ended.
    h.options.timeLimit = 600;
    ASSERT_EQ(h.play(), 0);
    const auto rows = std::count_if(h.ticks.begin(), h.ticks.end(), [](const test::TickRecord& t) { return t.tick == 0; });
    EXPECT_EQ(rows, c.rowsPlayed);
    EXPECT_TRUE(h.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartOrders,
    ::testing::Values(StartCase{"SongFromItsStart", twoTunes, 0, 128, 15360},
                      // The song's end (order 0) lies before the start: it ends there.
                      StartCase{"SongFromItsSecondOrder", twoTunes, 1, 64, 7680},
                      StartCase{"SecondTuneFromItsStart", twoTunes, 2, 128, 15360},
                      StartCase{"SecondTuneFromItsMiddle", twoTunes, 3, 128, 15360},
                      StartCase{"LoopInsideTheSecondTune", secondTuneWithLoop, 2, 128 + 12, 15360 + 1440}));

// Position requests (the order keys) are new starts: rows played before
// them may play again without ending the song.
TEST(StartOrders, AJumpAskedForPlaysRowsAgain) {
    PlayerHarness h(twoTunes());
    h.options.timeLimit = 600;
    bool jumped = false;
    h.onWord = [&](Player& p, int) {
        // Back to order 0 once, from the second pattern.
        if (!jumped && p.song().order == 1 && p.song().row == 10) {
            jumped = true;
            p.playerControl(control::GoToOrder, 0);
        }
    };
    ASSERT_EQ(h.play(), 0);
    const auto rows = std::count_if(h.ticks.begin(), h.ticks.end(), [](const test::TickRecord& t) { return t.tick == 0; });
    // 64 + 11 rows, then the whole song again from order 0.
    EXPECT_EQ(rows, 64 + 11 + 128);
}

}  // namespace
}  // namespace trv
