// Modules whose tables hold any values a damaged file could give: the
// player must play them for a while without reading out of bounds, hanging
// or overflowing (run under the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "model/flags.h"
#include "player/song_walk.h"
#include "player/subsongs.h"
#include "support/module_builder.h"
#include "support/player_harness.h"

namespace trv {
namespace {

// Builds a well-formed module and then spoils its tables step by step. All values come from the
// generator passed in, so one seed repeats the same series within a build. An added or moved draw
// changes every module after it.
Module randomModule(std::mt19937& rng) {
    // Both bounds are included.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    test::ModuleBuilder b(pick(1, 8), pick(1, 3), pick(1, 32));
    for (int i = pick(0, 3); i > 0; --i) {
        // The fadeout may exceed 65536, more than a whole fade in one tick.
        SubInstrument& s = b.addInstrument(pick(0, 255), pick(0, 70000));
        s.transpose = pick(-200, 200);
        s.finetune = pick(-300, 300);
        s.vibratoDepth = pick(0, 255);
        s.vibratoRate = pick(0, 255);
        s.vibratoSweep = pick(-5, 255);
        s.vibratoWaveform = pick(0, 255);
        s.pan = pick(-10, 300);
        s.newNoteAction = pick(0, 5);
        s.duplicateCheckType = pick(0, 4);
        s.duplicateCheckAction = pick(0, 4);
        s.filterCutoff = pick(0, 255);
        s.filterResonance = pick(0, 255);
        s.globalVolume = pick(0, 255);
        // Finds the instrument just added through the count, so the count must stay true until
        // this loop is done.
        Instrument& ins = b.instrument(b.header().instrumentCount - 1);
        ins.volume = pick(0, 255);
        for (auto* pair : {&ins.volumePoints, &ins.panPoints, &ins.frequencyPoints}) {
            // Each x is drawn by itself, so points may be out of order or share a position.
            for (int n = pick(0, 5); n > 0; --n)
                pair->push_back({static_cast<std::uint16_t>(pick(0, 65535)), static_cast<std::int16_t>(pick(-32768, 32767))});
        }
        // Point count and indexes ignore how many points were made: they may be -1 or go up to 14
        // when at most 5 exist.
        for (Envelope* e : {&ins.volumeEnvelope, &ins.panEnvelope, &ins.frequencyEnvelope})
            *e = Envelope{pick(0, 15), pick(-1, 14), pick(-1, 14), pick(-1, 14), pick(-1, 14), pick(-1, 14)};
        for (auto& k : ins.keyMap.subInstrument) k = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0xFF : pick(0, 2));
        for (auto& t : ins.keyMap.transpose) t = static_cast<std::int8_t>(pick(-128, 127));
    }
    b.header().instrumentCount += pick(0, 2);   // counts that claim more than exists
    b.header().flags = pick(0, 7);
    b.header().initialSpeed = pick(0, 255);
    b.header().initialTempo = pick(0, 255);
    b.header().restartPosition = pick(-5, 300);
    Module m = b.build();
    // Events are overwritten after the build, about one in three, so the rest keeps some ordinary
    // rows between the damaged ones.
    for (Track& t : m.tracks)
        for (Event& e : t.events)
            if (pick(0, 2) == 0)
                e = test::ev(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255) % 0xB0, pick(0, 255),
                             pick(0, 255) % 0xB0, pick(0, 255));
    // Mostly low pattern numbers, so that songs play on; with at most three patterns, even 3 is
    // out of range. One order in six may be any byte.
    for (auto& o : m.orders) o = static_cast<std::uint8_t>(pick(0, 5) == 0 ? pick(0, 255) : pick(0, 3));
    m.header.songLength = pick(0, 256);
    return m;
}

TEST(HostileModules, PlayBoundedAndInBounds) {
    // The fixed seed makes the round number in a failure message enough to find the module again.
    std::mt19937 rng(4242);
    std::size_t total = 0;
    for (int round = 0; round < 60; ++round) {
        Module m = randomModule(rng);
        // Any mix of the low 25 flag bits except looping, since a song told to repeat could not be
        // expected to end.
        int flags = static_cast<int>(rng()) & 0x1FFFFFF & ~flags::LoopModule;
        test::PlayerHarness h(std::move(m), flags);
        // Bounds songs whose random jumps and loops would go on without end; they too must finish
        // as ended.
        h.options.timeLimit = 2;
        h.options.maxVolume = 64;
        ASSERT_EQ(h.play(), 0) << round;
        EXPECT_TRUE(h.ended) << round;
        total += h.ticks.size();
    }
    // Without this, modules that stop at once would pass every check above.
    EXPECT_GT(total, 1000u);   // the songs did play
}

TEST(HostileModules, SongSearchEndsWithDistinctPlayableStarts) {
    std::mt19937 rng(977);
    std::size_t songs = 0;
    for (int round = 0; round < 200; ++round) {
        Module m = randomModule(rng);
        Options options;
        options.flags = static_cast<int>(rng()) & 0x1FFFFFF & ~flags::LoopModule;
        // The search gets the module itself, so its scan data is copied first to show that it
        // comes back unchanged.
        const SongScan before = m.scan;
        const std::vector<Subsong> found = findSubsongs(m, options);
        EXPECT_TRUE(m.scan == before) << round;
        ASSERT_FALSE(found.empty()) << round;
        EXPECT_EQ(found[0].firstOrder, 0) << round;
        // The first song is exempt from these checks, as order 0 is reported even when it holds no
        // playable pattern. Strictly rising starts also rule out duplicates.
        for (std::size_t i = 1; i < found.size(); ++i) {
            EXPECT_GT(found[i].firstOrder, found[i - 1].firstOrder) << round;
            EXPECT_LT(found[i].firstOrder, songLength(m)) << round;
            EXPECT_GE(orderPattern(m, found[i].firstOrder), 0) << round;
        }
        songs += found.size();
    }
    EXPECT_GT(songs, 200u);   // some modules held more than one
}

}  // namespace
}  // namespace trv
