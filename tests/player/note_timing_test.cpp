// When notes sound: delayed and retriggered notes (also on samples shorter
// than the wait), delays that outlast their row, and the length of a tick
// in rendered frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "model/effects.h"
#include "model/flags.h"
#include "support/module_builder.h"
#include "support/player_harness.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

constexpr int C4 = 49;
// 8000 Hz, tempo 125: 160 mono 16-bit frames a tick. Key 48 steps about
// 1.05 samples a frame, so 168 samples a tick: a 400-byte one-shot sample
// ends in the third tick after it starts.
constexpr int kTickFrames = 160;
constexpr int kShortSample = 400;
constexpr int kLooped = 0;

struct TimingCase {
    std::string name;
    int sampleBytes;                              // one-shot length, or kLooped
    std::function<void(ModuleBuilder&)> setup;    // channel 0 of pattern 0
    std::string heard;                            // per tick of rows 0 and 1: '#' sounds, '.' silent
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

// '#' for a tick that still sounds at its end, '.' otherwise (a sample that
// ends within the tick ramps down to silence by then).
std::string heardTicks(const PlayerHarness& h, int ticks) {
    const auto frame = [&h](std::size_t i) {
        return static_cast<std::int16_t>(h.output[2 * i] | (h.output[2 * i + 1] << 8));
    };
    std::string out;
    for (int t = 0; t < ticks; ++t) {
        const auto end = static_cast<std::size_t>(t + 1) * kTickFrames;
        if (2 * end > h.output.size()) break;
        int peak = 0;
        for (std::size_t i = end - 8; i < end; ++i) peak = std::max(peak, std::abs(int{frame(i)}));
        out += peak > 1000 ? '#' : '.';
    }
    return out;
}

class NoteTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(NoteTiming, HeardTicks) {
    const TimingCase& c = GetParam();
    ModuleBuilder b(2, 1, 4);
    b.addInstrument(64);
    c.setup(b);
    PlayerHarness h(b.build(), flags::DynamicPan, {}, c.sampleBytes);
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(heardTicks(h, 12), c.heard);
}

void cell(ModuleBuilder& b, int row, int effect, int param) { b.at(0, row, 0) = ev(C4, 1, 0, effect, param); }

INSTANTIATE_TEST_SUITE_P(
    Table, NoteTiming,
    ::testing::Values(
        TimingCase{"PlainShortSample", kShortSample, [](auto& b) { cell(b, 0, 0, 0); }, "##.........."},
        TimingCase{"DelayWithinRow", kLooped, [](auto& b) { cell(b, 0, fx::Extended, 0xD2); }, "..##########"},
        // The sample would have ended during the delay: it starts when the delay ends.
        TimingCase{"DelayLongerThanShortSample", kShortSample, [](auto& b) { cell(b, 0, fx::Extended, 0xD4); },
                   "....##......"},
        TimingCase{"DelayOfTwoOnShortSample", kShortSample, [](auto& b) { cell(b, 0, fx::Extended, 0xD2); },
                   "..##........"},
        // The retrigger at tick 3 starts the sample that ended in tick 2 again.
        TimingCase{"RetriggerOfShortSample", kShortSample, [](auto& b) { cell(b, 0, fx::Extended, 0x93); },
                   "##.##......."},
        // E92 retriggers on every second tick, 2 and 4, each time before the
        // sample has ended.
        TimingCase{"RetriggersOnEverySecondTick", kShortSample, [](auto& b) { cell(b, 0, fx::Extended, 0x92); },
                   "######......"},
        // A delay the row does not reach: the note never sounds, not in its
        // row and not in the next one.
        TimingCase{"DelayBeyondSpeed", kLooped, [](auto& b) { cell(b, 0, fx::Extended, 0xD8); }, "............"},
        TimingCase{"DelayEqualToSpeed", kLooped, [](auto& b) { cell(b, 0, fx::Extended, 0xD6); }, "............"},
        // The next row's own note plays as usual.
        TimingCase{"DelayBeyondSpeedThenNote", kLooped,
                   [](auto& b) {
                       cell(b, 0, fx::Extended, 0xD8);
                       cell(b, 1, 0, 0);
                   },
                   "......######"},
        // A pattern delay lengthens the row far enough for the note.
        TimingCase{"DelayBeyondSpeedInDelayedRow", kLooped,
                   [](auto& b) {
                       cell(b, 0, fx::Extended, 0xD8);
                       b.at(0, 0, 1) = ev(0, 0, 0, fx::Extended, 0xE1);
                   },
                   "........####"}),
    test::NameField{});

// A tick lasts trunc(2.5 x rate / tempo) frames: the fraction is dropped on
// every tick, never carried into a later one.
TEST(TickFrames, TruncatedAtEveryTempo) {
    const struct {
        int tempo, frames;
    } cases[] = {{149, 739}, {100, 1102}, {125, 882}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        ModuleBuilder b(1, 1, 16);
        b.header().initialTempo = c.tempo;
        PlayerHarness h(b.build());
        h.options.frequency = 44100;
        ASSERT_EQ(h.play(), 0);
        ASSERT_EQ(h.ticks.size(), 16u * 6u);
        // Mono 16-bit: every tick of the song, then the drain's, is one tick long.
        const std::size_t tickBytes = static_cast<std::size_t>(c.frames) * 2;
        EXPECT_EQ(h.output.size() % tickBytes, 0u) << h.output.size();
        EXPECT_GE(h.output.size() / tickBytes, h.ticks.size());
        EXPECT_LE(h.output.size() / tickBytes, h.ticks.size() + 1);
    }
}

}  // namespace
}  // namespace trv
