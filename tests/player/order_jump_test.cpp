// Where the song goes: pattern loops meeting breaks and jumps on one row,
// and jumps in Impulse Tracker order lists with skipped positions. What is
// played (the row words) and what the song scan foresaw must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "support/it_builder.h"
#include "support/loaded_player.h"
#include "support/module_builder.h"
#include "support/player_harness.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

// Every played row as order x 100 + row, from the row words.
std::vector<int> playedRows(const PlayerHarness& h) {
    std::vector<int> rows;
    for (const auto& t : h.ticks)
        if (t.tick == 0) rows.push_back(t.order * 100 + t.row);
    return rows;
}

std::vector<int> span(int from, int to) {
    std::vector<int> v;
    for (int r = from; r <= to; ++r) v.push_back(r);
    return v;
}
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct JumpCase {
    std::string name;
    std::function<void(ModuleBuilder&)> setup;   // three patterns of 4 rows, on 3 channels
    std::vector<int> rows;                       // played, as order x 100 + row
};
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class LoopsAndJumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(LoopsAndJumps, PlayedAsScanned) {
    const JumpCase& c = GetParam();
    ModuleBuilder b(3, 3, 4);
    c.setup(b);
    PlayerHarness h(b.build());
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(playedRows(h), c.rows);
    EXPECT_TRUE(h.ended);
    // Speed 6 at tempo 125: 20 ms a tick.
    EXPECT_EQ(h.module.scan.durationMs, static_cast<int>(h.ticks.size()) * 20);
}

void loopAt(ModuleBuilder& b, int row, int count) {
    b.at(0, 0, 1) = ev(0, 0, 0, fx::Extended, 0x60);
    b.at(0, row, 1) = ev(0, 0, 0, fx::Extended, 0x60 | count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoopsAndJumps,
    ::testing::Values(
        JumpCase{"LoopAlone", [](auto& b) { loopAt(b, 2, 1); },
                 cat(cat({0, 1, 2, 0, 1, 2, 3}, span(100, 103)), span(200, 203))},
        // The loop goes back first; the break acts on the pass that ends it,
        // and the next pattern then plays once from its start.
        JumpCase{"LoopWinsOverBreak",
                 [](auto& b) {
                     loopAt(b, 2, 1);
                     b.at(0, 2, 0) = ev(0, 0, 0, fx::PatternBreak, 0);
                 },
                 cat(cat({0, 1, 2, 0, 1, 2}, span(100, 103)), span(200, 203))},
        JumpCase{"LoopWinsOverBreakToARow",
                 [](auto& b) {
                     loopAt(b, 2, 1);
                     b.at(0, 2, 2) = ev(0, 0, 0, fx::PatternBreak, 0x02);
                 },
                 cat({0, 1, 2, 0, 1, 2, 102, 103}, span(200, 203))},
        JumpCase{"LoopWinsOverJump",
                 [](auto& b) {
                     loopAt(b, 1, 2);
                     b.at(0, 1, 0) = ev(0, 0, 0, fx::PositionJump, 2);
                 },
                 cat({0, 1, 0, 1, 0, 1}, span(200, 203))}),
    test::NameField{});

// Impulse Tracker orders 0, +++, 1, 2: B03 names stored position 3, which
// holds pattern 2, though the skip marker before it is gone once loaded.
TEST(ItOrders, JumpReachesTheOrderTheFileNames) {
    const struct {
        std::vector<std::uint8_t> orders;
        int target;
        std::vector<int> patterns;   // played, one entry per order entered
    } cases[] = {
        {{0, 0xFE, 1, 2, 0xFF}, 3, {0, 2}},
        // A jump onto the skip marker goes on with the order after it.
        {{0, 0xFE, 1, 2, 0xFF}, 1, {0, 1, 2}},
        {{0, 0xFE, 0xFE, 2, 0xFF}, 3, {0, 2}},
        {{0, 1, 2, 0xFF}, 2, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        test::ItSpec spec;
        spec.orders = c.orders;
        test::ItPatternSpec jump;
        jump.rows = 4;
        jump.cells = {{.row = 0, .channel = 0, .command = 2, .param = c.target}};
        test::ItPatternSpec plain;
        plain.rows = 4;
        spec.patterns = {jump, plain, plain};
        const auto run = test::loadAndPlay(loadIt, test::buildIt(spec));
        ASSERT_EQ(run.playResult, 0);
        std::vector<int> patterns;
        int lastOrder = -1;
        for (const auto& t : run.player->ticks) {
            if (t.order == lastOrder) continue;
            lastOrder = t.order;
            patterns.push_back(t.pattern);
        }
        EXPECT_EQ(patterns, c.patterns);
        EXPECT_EQ(run.player->module.scan.durationMs, static_cast<int>(run.player->ticks.size()) * 20);
    }
}

}  // namespace
}  // namespace trv
