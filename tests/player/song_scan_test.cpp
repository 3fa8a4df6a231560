// The song scan: playing time, the end of the song and the per-order entry
// state, on small songs built in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "model/effects.h"
#include "model/flags.h"
#include "player/song_scan.h"
#include "support/module_builder.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;

// One row of the table: a song shape, an optional change to it, and the four results that the scan
// must leave in the module.
struct ScanCase {
    std::string name;
    int patterns;
    int rows;
    // Runs before the module is built and may change the song, the options or both. A null one
    // leaves the builder's song and the default options as they are.
    std::function<void(ModuleBuilder&, Options&)> setup;
    int ms;
    // The end is the position where the song comes round, not the last row played: two plain
    // orders end at order 0 row 0, and a restart position of 1 moves the end to order 1.
    int endOrder;
    int endRow;
    // How often the end row is played before the song stops there. It is 1 for a plain song, 4
    // when a pattern loop repeats that row three more times, and 0 when play starts past the end
    // and never plays it.
    int passes;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class SongScanTimes : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SongScanTimes, EstimateAndEnd) {
    const ScanCase& c = GetParam();
    // Four channels, so a setup may place events on channels 0 to 3 only.
    ModuleBuilder b(4, c.patterns, c.rows);
    Options o;
    if (c.setup) c.setup(b, o);
    Module m = b.build();
    // The scan must come first, as it fills m.scan, which the checks below read. The returned time
    // and the stored one have to agree.
    EXPECT_EQ(scanSong(m, o), c.ms);
    EXPECT_EQ(m.scan.durationMs, c.ms);
    EXPECT_EQ(m.scan.endOrder, c.endOrder);
    EXPECT_EQ(m.scan.endRow, c.endRow);
    EXPECT_EQ(m.scan.endPassCount, c.passes);
}

// 120 ms per row at speed 6, tempo 125.
INSTANTIATE_TEST_SUITE_P(
    Cases, SongScanTimes,
    ::testing::Values(
        ScanCase{"OneOrder", 1, 64, nullptr, 7680, 0, 0, 1},
        ScanCase{"TwoOrdersEndAtRestart", 2, 64, nullptr, 15360, 0, 0, 1},
        ScanCase{"RestartPositionIsTheEnd", 2, 64,
                 [](ModuleBuilder& b, Options&) { b.header().restartPosition = 1; }, 15360, 1, 0, 1},
        ScanCase{"JumpBackToStart", 3, 64,
                 [](ModuleBuilder& b, Options&) { b.at(1, 63, 2) = ev(0, 0, 0, fx::PositionJump, 0); }, 15360, 0, 0, 1},
        ScanCase{"JumpBackToMiddle", 3, 64,
                 [](ModuleBuilder& b, Options&) { b.at(2, 63, 0) = ev(0, 0, 0, fx::PositionJump, 1); }, 23040, 1, 0, 1},
        ScanCase{"PatternLoopRepeatsThreeMore", 1, 8,
                 [](ModuleBuilder& b, Options&) {
                     // 0x60 marks row 0 as the loop start and 0x63 on row 3 goes back to it three
                     // times. Rows 0 to 3 play 4 times (16 rows) and rows 4 to 7 once, so 20 rows
                     // of 120 ms make 2400 ms.
                     b.at(0, 0, 1) = ev(0, 0, 0, fx::Extended, 0x60);
                     b.at(0, 3, 1) = ev(0, 0, 0, fx::Extended, 0x63);
                 },
                 2400, 0, 0, 4},
        ScanCase{"LoopWithoutStartGoesToRowZero", 1, 8,
                 [](ModuleBuilder& b, Options&) { b.at(0, 1, 3) = ev(0, 0, 0, fx::Extended, 0x61); }, 1200, 0, 0, 2},
        ScanCase{"SpeedFromRowOn", 1, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 32, 0) = ev(0, 0, 0, fx::SpeedTempo, 3); }, 5760, 0, 0, 1},
        ScanCase{"TempoDoubled", 1, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 0, 3) = ev(0, 0, 0, fx::SpeedTempo, 250); }, 3840, 0, 0, 1},
        ScanCase{"Speed32IsASpeed", 1, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 0, 0) = ev(0, 0, 0, fx::SpeedTempo, 0x20); }, 40960, 0, 0, 1},
        ScanCase{"S3mSpeedZeroIgnored", 1, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 0, 0) = ev(0, 0, 0, fx::SetSpeedS3m, 0); }, 7680, 0, 0, 1},
        ScanCase{"S3mSpeedAnyValue", 1, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 0, 0) = ev(0, 0, 0, fx::SetSpeedS3m, 12); }, 15360, 0, 0, 1},
        ScanCase{"PatternDelay", 1, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 5, 2) = ev(0, 0, 0, fx::Extended, 0xE2); }, 7920, 0, 0, 1},
        // The player repeats the row at the speed the row ends with.
        ScanCase{"DelayAtTheRowsFinalSpeed", 1, 64,
                 [](ModuleBuilder& b, Options&) {
                     // The delay stands on an earlier channel than the speed change, yet its
                     // repeats use speed 3. Row 0 plays three times at 60 ms (180 ms) and the
                     // other 63 rows take 3780 ms, 3960 in all.
                     b.at(0, 0, 0) = ev(0, 0, 0, fx::Extended, 0xE2);
                     b.at(0, 0, 1) = ev(0, 0, 0, fx::SpeedTempo, 3);
                 },
                 3960, 0, 0, 1},
        ScanCase{"BreakIntoNextOrder", 2, 64,
                 [](ModuleBuilder& b, Options&) { b.at(0, 63, 0) = ev(0, 0, 0, fx::PatternBreak, 0x10); }, 14160, 0, 0, 1},
        ScanCase{"BreakBeyondRowsStartsAtZero", 2, 32,
                 [](ModuleBuilder& b, Options&) { b.at(0, 0, 0) = ev(0, 0, 0, fx::PatternBreak, 0x40); }, 3960, 0, 0, 1},
        ScanCase{"InitialSpeedFromOptions", 1, 64, [](ModuleBuilder&, Options& o) { o.tempo = 3; }, 3840, 0, 0, 1},
        ScanCase{"TickScaling", 1, 64,
                 [](ModuleBuilder& b, Options& o) {
                     // With this flag a tempo of 33 gives the same 20 ms tick as 125 does without
                     // it. Read as plain BPM, 33 would give ticks of about 76 ms and a song of
                     // some 29 seconds.
                     o.flags |= flags::TickScaling;
                     b.header().initialTempo = 33;
                 },
                 7680, 0, 0, 1},
        ScanCase{"StartOrderBeyondEnd", 3, 64,
                 [](ModuleBuilder& b, Options& o) {
                     // From order 0 the song comes round at order 1, which is therefore its end.
                     // Started at order 2, only that order's 64 rows play before the jump reaches
                     // the end, hence 7680 ms and no pass.
                     b.at(2, 63, 0) = ev(0, 0, 0, fx::PositionJump, 1);
                     o.startOrder = 2;
                 },
                 7680, 1, 0, 0},
        ScanCase{"SkipMarkersPassedOver", 2, 64,
                 [](ModuleBuilder& b, Options&) { b.orders({0, 0xFE, 1}); }, 15360, 0, 0, 1},
        ScanCase{"EndMarkerEndsTheSong", 2, 64,
                 [](ModuleBuilder& b, Options&) { b.orders({0, 0xFF, 1}); }, 7680, 0, 0, 1},
        ScanCase{"EmptySong", 1, 64, [](ModuleBuilder& b, Options&) { b.orders({}); }, 0, 0, 0, 0},
        // Tempo codes select the module's own tick lengths: code 1 is 10 ms.
        ScanCase{"TempoCodeTimesTheTicks", 1, 64,
                 [](ModuleBuilder& b, Options&) {
                     // The pair is a tick length as a fraction of a second, 1/100 here. Entry 0 is
                     // left empty so that code 1 finds index 1. 64 rows of 6 ticks at 10 ms make
                     // 3840 ms.
                     b.module().tempoCodes = {{}, {1, 100}};
                     b.at(0, 0, 2) = ev(0, 0, 0, fx::TempoCode, 1);
                 },
                 3840, 0, 0, 1},
        ScanCase{"InitialTempoCode", 1, 64,
                 [](ModuleBuilder& b, Options&) {
                     b.module().tempoCodes = {{}, {1, 100}};
                     // Set in the header, the code is in force from the first tick, so the time
                     // equals that of the same code given on row 0.
                     b.header().initialTempoCode = 1;
                 },
                 3840, 0, 0, 1},
        ScanCase{"TempoCodeTheModuleLacksChangesNothing", 1, 64,
                 [](ModuleBuilder& b, Options&) {
                     b.module().tempoCodes = {{}, {1, 100}};
                     // Code 0 names the empty entry and code 2 lies past the end of the table.
                     // Both leave the 20 ms tick alone.
                     b.at(0, 0, 2) = ev(0, 0, 0, fx::TempoCode, 0);
                     b.at(0, 1, 2) = ev(0, 0, 0, fx::TempoCode, 2);
                 },
                 7680, 0, 0, 1},
        ScanCase{"BpmTempoAfterATempoCode", 1, 64,
                 [](ModuleBuilder& b, Options&) {
                     // The later BPM command replaces the code: 32 rows at 60 ms and 32 at 120 ms
                     // make 1920 + 3840 = 5760 ms.
                     b.module().tempoCodes = {{}, {1, 100}};
                     b.at(0, 0, 2) = ev(0, 0, 0, fx::TempoCode, 1);
                     b.at(0, 32, 2) = ev(0, 0, 0, fx::SpeedTempo, 125);
                 },
                 5760, 0, 0, 1}),
    test::NameField{});

// The state is taken on entry to an order, before its own rows act, so a change made inside one
// order first shows in the next.
TEST(SongScan, RecordsOrderEntryState) {
    ModuleBuilder b(4, 3, 64);
    // The same effect sets speed or tempo depending on its value: 4 becomes the speed, and 150 on
    // row 20 the tempo.
    b.at(0, 10, 1) = ev(0, 0, 0, fx::SpeedTempo, 4);
    b.at(0, 20, 2) = ev(0, 0, 0, fx::SpeedTempo, 150);
    b.at(0, 30, 3) = ev(0, 0, 0, fx::SetGlobalVolume, 40);
    b.at(1, 0, 0) = ev(0, 0, 0, fx::GlobalVolumeSlide, 0x02);   // 3 ticks of -2 at speed 4
    // The break parameter is read as two decimal digits: 0x12 enters the next order at row 12, not
    // 18.
    b.at(1, 63, 0) = ev(0, 0, 0, fx::PatternBreak, 0x12);
    Module m = b.build();
    Options o;
    scanSong(m, o);
    EXPECT_EQ(m.scan.orders[0].speed, 6);
    EXPECT_EQ(m.scan.orders[0].tempo, 125);
    EXPECT_EQ(m.scan.orders[0].globalVolume, 64);
    EXPECT_EQ(m.scan.orders[1].speed, 4);
    EXPECT_EQ(m.scan.orders[1].tempo, 150);
    EXPECT_EQ(m.scan.orders[1].globalVolume, 40);
    EXPECT_EQ(m.scan.orders[1].entryRow, 0);
    EXPECT_EQ(m.scan.orders[2].globalVolume, 34);
    EXPECT_EQ(m.scan.orders[2].entryRow, 12);
    // -1 means that no tempo code is in force and the BPM tempo counts.
    EXPECT_EQ(m.scan.orders[2].tempoCode, -1);
}

TEST(SongScan, RecordsTheTempoCodeInForce) {
    ModuleBuilder b(4, 3, 64);
    b.module().tempoCodes = {{}, {1, 100}, {1, 40}};
    b.at(0, 10, 1) = ev(0, 0, 0, fx::TempoCode, 1);
    b.at(1, 10, 1) = ev(0, 0, 0, fx::TempoCode, 2);
    Module m = b.build();
    Options o;
    scanSong(m, o);
    EXPECT_EQ(m.scan.orders[0].tempoCode, -1);
    EXPECT_EQ(m.scan.orders[1].tempoCode, 1);
    // A tick of 1/100 s is 2500 / 10 = 250 BPM; the 1/40 s tick of code 2 gives 2500 / 25 = 100.
    EXPECT_EQ(m.scan.orders[1].tempo, 250);   // the nearest whole BPM, shown
    EXPECT_EQ(m.scan.orders[2].tempoCode, 2);
    EXPECT_EQ(m.scan.orders[2].tempo, 100);
}

// The scan reads a fine global volume slide as the player plays it: under
// the Scream Tracker parameter rule WF1 slides down by one a tick.
TEST(SongScan, GlobalVolumeSlideFollowsThePlayersParameterRule) {
    for (const bool s3m : {false, true}) {
        // Built anew for both rules, so the second scan cannot see results of the first.
        ModuleBuilder b(4, 2, 64);
        b.at(0, 0, 0) = ev(0, 0, 0, fx::SetGlobalVolume, 40);
        b.at(0, 1, 0) = ev(0, 0, 0, fx::GlobalVolumeSlide, 0xF1);
        Module m = b.build();
        Options o;
        if (s3m) o.flags |= flags::S3mParameters;
        scanSong(m, o);
        // Speed 6 gives 5 sliding ticks. Under the Scream Tracker rule 40 falls by 5 to 35;
        // otherwise the high digit slides up by 15 a tick and the volume stops at its maximum of
        // 64.
        EXPECT_EQ(m.scan.orders[1].globalVolume, s3m ? 35 : 64) << s3m;
    }
}

// Hostile songs: pattern loops nested on every channel would take 16^64
// passes, and nothing but skip markers plays no row at all. Both must end
// quickly with some estimate.
TEST(SongScan, BoundedOnHostileSongs) {
    ModuleBuilder nested(64, 1, 64);
    // Channel c loops from row 63 - c, so the loops end on different rows and repeat one another,
    // 15 more times each.
    for (int c = 0; c < 64; ++c) nested.at(0, 63 - c, c) = ev(0, 0, 0, fx::Extended, 0x6F);
    ModuleBuilder skips(4, 1, 64);
    skips.orders(std::vector<int>(200, 0xFE));
    // Patterns without rows are a third way to have orders but nothing to play.
    ModuleBuilder empty(4, 2, 0);
    for (ModuleBuilder* b : {&nested, &skips, &empty}) {
        Module m = b->build();
        Options o;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_GE(scanSong(m, o), 0);
        // The time is checked only after the scan returns, so a scan that never ended would hang
        // the test instead of failing here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

}  // namespace
}  // namespace trv
