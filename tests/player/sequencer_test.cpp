// The sequencer's control: the end of the song, the loop flag, the time
// limit, position requests, stop and pause, and the row-start words.
#include <gtest/gtest.h>

#include "model/effects.h"
#include "mixer/event_words.h"
#include "model/flags.h"
#include "player/player.h"
#include "support/module_builder.h"
#include "support/player_harness.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

// A word of the kind whose low payload field is `low`.
bool isWord(int word, EventKind kind, int low) {
    const EventWord e = decodeEventWord(word);
    return e.kind == kind && e.low() == low;
}

// Three orders of 4 rows at speed 6: 72 ticks of 20 ms.
Module song() {
    ModuleBuilder b(2, 3, 4);
    b.addInstrument(64);
    b.at(0, 0, 0) = ev(49, 1);
    return b.build();
}

TEST(Sequencer, RowStartWordsInOrder) {
    PlayerHarness h(song());
    ASSERT_EQ(h.play(), 0);
    ASSERT_GE(h.words.size(), 5u);
    // Speed 6, tempo 125; global volume 64; pattern 0 at order 0; voices; row 0 of 4.
    EXPECT_EQ(h.words[0], (6 << 12) | (125 << 4) | 2);
    EXPECT_EQ(h.words[1], (64 << 4) | 9);
    EXPECT_EQ(h.words[2], 5);
    EXPECT_EQ(decodeEventWord(h.words[3]).kind, EventKind::Voices);
    EXPECT_EQ(h.words[4], (3 << 12) | 6);
    // Then channel 0: pan word, then key/instrument, volume, pitch of the new note.
    EXPECT_EQ(h.words[5], (128 << 12) | 7);
    EXPECT_EQ(h.words[6], (48 << 12) | (0 << 4) | 4);
    EXPECT_EQ(h.words[7], (64 << 4) | 3);
    EXPECT_EQ(decodeEventWord(h.words[8]).kind, EventKind::Pitch);
    EXPECT_EQ(h.words.back(), 1);
}

// The volume word carries the volume scaled to 0..64 whatever the module's
// maximum volume; its low 4 bits are always its kind, so a volume of 33 out
// of 128 (once sent as 264 | 3, which reads as kind 11) or of 1 out of 256
// (4 | 3, which read as a channel word) is not taken for another word.
TEST(Sequencer, VolumeWordKeepsItsKindAtEveryMaximumVolume) {
    struct Case {
        int maxVolume, volume, scaled;
    };
    for (const Case c : {Case{64, 40, 40}, Case{128, 33, 16}, Case{256, 1, 0}, Case{255, 200, 50}}) {
        SCOPED_TRACE(c.maxVolume);
        ModuleBuilder b(1, 1, 1);
        b.addInstrument(64);
        b.at(0, 0, 0) = ev(49, 1, c.volume + 1);
        PlayerHarness h(b.build());
        h.options.maxVolume = c.maxVolume;
        ASSERT_EQ(h.play(), 0);
        std::vector<int> volumes;
        for (std::size_t i = 0; i + 1 < h.words.size(); ++i) {
            if (decodeEventWord(h.words[i]).kind != EventKind::Note) continue;
            const EventWord next = decodeEventWord(h.words[i + 1]);
            EXPECT_EQ(next.kind, EventKind::Volume);
            volumes.push_back(next.payload);
        }
        ASSERT_FALSE(volumes.empty());
        EXPECT_EQ(volumes.front(), c.scaled);
    }
}

TEST(Sequencer, EndsAfterTheLastOrder) {
    PlayerHarness h(song());
    ASSERT_EQ(h.play(), 0);
    EXPECT_TRUE(h.ended);
    EXPECT_EQ(h.ticks.size(), 72u);
}

TEST(Sequencer, StartOrderBeyondTheEndPlaysToTheEnd) {
    ModuleBuilder b(2, 3, 4);
    b.at(2, 3, 0) = ev(0, 0, 0, fx::PositionJump, 1);
    PlayerHarness h(b.build());
    h.options.startOrder = 2;
    ASSERT_EQ(h.play(), 0);
    // Order 2, then order 1 is the end position: reached once, so the song ends there.
    EXPECT_EQ(h.ticks.size(), 24u);
    EXPECT_EQ(h.ticks.front().order, 2);
}

TEST(Sequencer, LoopFlagPlaysOnUntilTheTimeLimit) {
    PlayerHarness h(song(), flags::DynamicPan | flags::LoopModule);
    h.options.timeLimit = 3;
    ASSERT_EQ(h.play(), 0);
    // 3 s of 20 ms ticks: the limit is passed after the 150th tick.
    EXPECT_GE(h.ticks.size(), 150u);
    EXPECT_LE(h.ticks.size(), 152u);
    EXPECT_TRUE(h.ended);
}

TEST(Sequencer, TimeLimitCutsTheSong) {
    PlayerHarness h(song());
    h.options.timeLimit = 1;
    ASSERT_EQ(h.play(), 0);
    EXPECT_GE(h.ticks.size(), 50u);
    EXPECT_LE(h.ticks.size(), 52u);
}

TEST(Sequencer, PositionRequestJumpsToTheOrder) {
    PlayerHarness h(song());
    bool asked = false;
    h.onWord = [&](Player& p, int w) {
        if (!asked && isWord(w, EventKind::Row, 1)) {
            asked = true;
            EXPECT_EQ(p.playerControl(control::GoToOrder, 2), 2);
        }
    };
    ASSERT_EQ(h.play(), 0);
    std::vector<int> trace;
    for (const auto& t : h.ticks)
        if (t.tick == 0) trace.push_back(t.order * 100 + t.row);
    // Row 1 of order 0 is cut short; order 2 plays from its start.
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 200, 201, 202, 203}));
}

TEST(Sequencer, RestartReloadsTheEndPasses) {
    PlayerHarness h(song());
    int restarts = 0;
    h.onWord = [&](Player& p, int w) {
        if (restarts == 0 && isWord(w, EventKind::Order, 2)) {
            ++restarts;
            p.playerControl(control::Restart, 0);
        }
    };
    ASSERT_EQ(h.play(), 0);
    // Orders 0, 1, one tick of 2, then the whole song again.
    EXPECT_EQ(h.ticks.size(), 24u + 24u + 1u + 72u);
}

TEST(Sequencer, StopRequestEnds) {
    PlayerHarness h(song());
    h.onWord = [&](Player& p, int w) {
        if (isWord(w, EventKind::Order, 1)) p.playerControl(control::Stop, 0);
    };
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(h.ticks.size(), 25u);
    EXPECT_TRUE(h.ended);
}

TEST(Sequencer, PauseWaitsAndCallsBack) {
    PlayerHarness h(song());
    int zeroWords = 0;
    h.onWord = [&](Player& p, int w) {
        if (w == eventWord(EventKind::Idle, 0) && ++zeroWords == 2) p.playerControl(control::TogglePause, 0);
        if (isWord(w, EventKind::Order, 1) && zeroWords == 0) {
            EXPECT_EQ(p.playerControl(control::TogglePause, 0), 1);
        }
    };
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(zeroWords, 2);
    // Every tick is played; stopping the output may flush one more buffer.
    EXPECT_GE(h.ticks.size(), 72u);
    EXPECT_LE(h.ticks.size(), 73u);
}

TEST(Sequencer, ControlOperations) {
    Module m = song();
    Options o;
    DriverLayer d;
    Player p(m, o, d);
    o.position = 0;
    EXPECT_EQ(p.playerControl(control::PreviousOrder, 0), 0);
    EXPECT_EQ(p.playerControl(control::NextOrder, 0), 1);
    EXPECT_EQ(p.playerControl(control::GoToOrder, 7), 1);    // beyond the song: unchanged
    EXPECT_EQ(p.playerControl(control::GoToOrder, 2), 2);
    o.globalVolume = 64;
    EXPECT_EQ(p.playerControl(control::VolumeUp, 0), 64);
    EXPECT_EQ(p.playerControl(control::VolumeDown, 0), 63);
    o.globalVolume = 0;
    EXPECT_EQ(p.playerControl(control::VolumeDown, 0), 0);
    EXPECT_EQ(p.playerControl(control::TogglePause, 0), 1);
    EXPECT_EQ(p.playerControl(control::TogglePause, 0), 0);
    EXPECT_EQ(p.playerControl(42, 0), 0);
    EXPECT_EQ(p.playLoop(), drv::DeviceFailure);   // no driver open
}

}  // namespace
}  // namespace trv
