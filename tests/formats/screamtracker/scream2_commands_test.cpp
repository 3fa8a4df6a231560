// Scream Tracker 2 letters to internal effects: STX has no M, N and O.
#include "formats/screamtracker/scream2_commands.h"

#include <gtest/gtest.h>

#include <array>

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

// Scream Tracker 2 keeps no parameter memory: E, F, G and H with 0 do
// nothing rather than go on with the last slide or vibrato. Jumps, breaks
// and volume slides keep their 0.
TEST(Scream2Commands, ZeroParametersThatDoNothing) {
    struct Case {
        int number;
        Event expected;
    };
    const Case cases[] = {
        {5, {}},
        {6, {}},
        {7, {}},
        {8, {}},
        {2, {0, 0, 0, fx::PositionJump, 0, 0, 0}},
        {3, {0, 0, 0, fx::PatternBreak, 0, 0, 0}},
        {4, {0, 0, 0, fx::VolumeSlide, 0, 0, 0}},
    };
    for (const Layout layout : {Layout::Stm, Layout::Stx})
        for (const auto& c : cases) {
            Event e;
            setCommand(layout, c.number, 0, e);
            EXPECT_EQ(e, c.expected) << c.number;
        }
    Event e;
    setCommand(Layout::Stm, 8, 0x48, e);
    EXPECT_EQ(e, (Event{0, 0, 0, fx::Vibrato, 0x48, 0, 0}));
}

// Frames per tick at 44100 Hz for every tempo byte, as openmpt123 renders
// Scream Tracker 2 modules (a note on every row after A<byte>): 23863 Hz
// frames of the tracker, floor(23863 / divisor), in output frames, cut to
// a whole frame. Speed 0 bytes with a low nibble of 6 or more leave a
// divisor below 1 and a tick of 65536 tracker frames; openmpt123 plays
// the bytes of speed 0 at speed 1 (A00 is nothing, its entry is the
// plain 881).
TEST(Scream2Timing, EveryTempoByteTimesItsTicksAsTheTrackerDoes) {
    constexpr std::array<int, 256> kFramesAt44100{
        // 00..0F
        881, 1049, 1336, 1836, 2938, 6300, 121113, 121113,
        121113, 121113, 121113, 121113, 121113, 121113, 121113, 121113,
        // 10..1F
        881, 936, 1001, 1075, 1158, 1258, 1376, 1519, 1763, 2003, 2319, 2755, 3391, 4409, 6300, 11023,
        // 20..2F
        881, 900, 936, 957, 1001, 1023, 1075, 1101, 1158, 1223, 1258, 1336, 1376, 1469, 1519, 1631,
        // 30..3F
        881, 881, 900, 918, 936, 957, 979, 1001, 1023, 1049, 1075, 1101, 1129, 1158, 1190, 1223,
        // 40..4F
        881, 881, 900, 900, 918, 936, 936, 957, 979, 979, 1001, 1001, 1023, 1049, 1049, 1075,
        // 50..5F
        881, 881, 881, 900, 900, 918, 918, 936, 936, 936, 957, 957, 979, 979, 1001, 1001,
        // 60..6F
        881, 881, 881, 900, 900, 900, 918, 918, 936, 936, 936, 957, 957, 957, 979, 979,
        // 70..7F
        881, 881, 881, 881, 900, 900, 900, 900, 918, 918, 918, 918, 936, 936, 936, 936,
        // 80..8F
        881, 881, 881, 881, 881, 881, 900, 900, 900, 900, 900, 918, 918, 918, 918, 918,
        // 90..9F
        881, 881, 881, 881, 881, 881, 900, 900, 900, 900, 900, 918, 918, 918, 918, 918,
        // A0..AF
        881, 881, 881, 881, 881, 881, 881, 881, 900, 900, 900, 900, 900, 900, 900, 900,
        // B0..BF
        881, 881, 881, 881, 881, 881, 881, 881, 900, 900, 900, 900, 900, 900, 900, 900,
        // C0..CF
        881, 881, 881, 881, 881, 881, 881, 881, 900, 900, 900, 900, 900, 900, 900, 900,
        // D0..DF
        881, 881, 881, 881, 881, 881, 881, 881, 900, 900, 900, 900, 900, 900, 900, 900,
        // E0..EF
        881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881,
        // F0..FF
        881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881, 881,
    };
    for (int b = 0; b < 256; ++b) {
        const TickLength t = tickLength(static_cast<std::uint8_t>(b));
        ASSERT_TRUE(t.valid()) << b;
        EXPECT_EQ(44100 * t.num / t.den, kFramesAt44100[static_cast<std::size_t>(b)]) << std::hex << b;
    }
    // Every byte is its own tempo code; the tempo shown is the nearest whole BPM.
    EXPECT_EQ(tempoCodes().size(), 256u);
    EXPECT_EQ(tempoCodes()[0x6F], tickLength(0x6F));
    EXPECT_EQ(playerTempo(0x60), 125);
    EXPECT_EQ(playerTempo(0x6F), 113);
    EXPECT_EQ(playerTempo(0x1F), 33);   // 10 BPM: held at the lowest tempo an effect carries
}

}  // namespace
}  // namespace trv::scream2
