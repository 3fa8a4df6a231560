// Effects as the player reports them: event words and voice values per
// tick, on small modules built in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/effects.h"
#include "model/flags.h"
#include "base/pitch.h"
#include "support/module_builder.h"
#include "support/player_harness.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

// Event notes are stored one above the key, with 0 left to mean no note, so 49 plays key 48 and
// the expected mixer periods are written from 48.
constexpr int C4 = 49;   // key 48: period 1152 on the linear scale
// Key 50, two semitones above C4: 2 x 16 = 32 linear periods, or 200 cents, which is the distance
// the tone portamento cases cover.
constexpr int D4 = 51;

// The last two values describe the song row by row and take the first tick of each row; the others
// read channel 0 on every tick of one row. A new per-tick value also needs its own case in
// probe(), or it falls to the default there and yields an empty result.
enum class Probe { VoiceVolume, VolumeWord, PitchWord, PanWord, VoicePeriod, VoicePosition, VoicePositionFine, RowTrace, SpeedTempo };

// One table row: setup writes the cells, flags are added to the player's own, and probe with row
// select what is compared with expected. Per-tick cases list six values, as the rows they probe
// run at speed 6.
struct EffectCase {
    std::string name;
    std::function<void(ModuleBuilder&)> setup;
    int flags;
    Probe probe;
    int row;                  // row of order 0 probed, or rows traced
    std::vector<int> expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure, where it would otherwise dump the struct's bytes.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

// Song-wide probes pack two numbers into one int so that a plain vector can be compared: order 2,
// row 5 becomes 205, and speed 32 at tempo 125 becomes 32125. The packing stays readable while
// rows are below 100 and tempos below 1000.
std::vector<int> probe(const PlayerHarness& h, const EffectCase& c) {
    std::vector<int> out;
    if (c.probe == Probe::RowTrace || c.probe == Probe::SpeedTempo) {
        for (const auto& t : h.ticks) {
            if (t.tick != 0) continue;
            out.push_back(c.probe == Probe::RowTrace ? t.order * 100 + t.row : t.speed * 1000 + t.tempo);
            // Stops after c.row entries, so a case lists only the rows that matter and not the
            // rest of the song. A song with fewer rows gives a shorter vector, which then fails
            // the comparison.
            if (static_cast<int>(out.size()) == c.row) break;
        }
        return out;
    }
    for (const auto* t : h.row(0, c.row)) {
        // Only channel 0 is read, so a case must put its note there; commands for the whole song
        // can sit on channel 1.
        const auto& ch = t->channels.at(0);
        switch (c.probe) {
        case Probe::VoiceVolume: out.push_back(ch.voiceVolume); break;
        case Probe::VolumeWord: out.push_back(ch.volume); break;
        case Probe::PitchWord: out.push_back(ch.pitch); break;
        case Probe::PanWord: out.push_back(ch.pan); break;
        case Probe::VoicePeriod: out.push_back(ch.voicePeriod); break;
        // Dividing by 1024 hides the movement within a row: six ticks of about 168 samples add
        // some 1008, so a note started at 2048 ends near 3056 and reads 2 throughout.
        case Probe::VoicePosition: out.push_back(ch.voicePosition / 1024); break;
        // Steps of 100 are fine enough to tell ticks apart: about 168 samples reads 1 and about
        // 336 reads 3, so a return to 1 shows a restart.
        case Probe::VoicePositionFine: out.push_back(ch.voicePosition / 100); break;
        default: break;
        }
    }
    return out;
}

class Effects : public ::testing::TestWithParam<EffectCase> {};

// The linear period flag and the instrument are in place before setup runs, so a case can rely on
// both or change them. Three patterns of eight rows leave room for jumps to order 2 and for a
// break to row 5. Comparing whole vectors checks the number of ticks as well as their values.
TEST_P(Effects, PerTick) {
    const EffectCase& c = GetParam();
    ModuleBuilder b(2, 3, 8);
    b.header().flags |= hdr::LinearPeriods;
    b.addInstrument(64);
    c.setup(b);
    PlayerHarness h(b.build(), flags::DynamicPan | c.flags);
    // A failed run ends the test here, before its incomplete ticks are probed.
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(probe(h, c), c.expected);
}

// Puts C4 with instrument 1 on channel 0. The volume is stored one above its value, as 0 means
// none given: 33 plays at 32, while 0 leaves the note at the instrument's 64.
void note(ModuleBuilder& b, int row, int effect, int param, int volume = 0) {
    b.at(0, row, 0) = ev(C4, 1, volume, effect, param);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Effects,
    ::testing::Values(
        // Volume slides: between ticks only, unless slides also run at tick 0;
        // each tick plays the step it takes, fine slides their one at tick 0.
        EffectCase{"VolumeSlideDown", [](auto& b) { note(b, 0, fx::VolumeSlide, 0x0F); }, 0, Probe::VoiceVolume, 0,
                   {64, 49, 34, 19, 4, 0}},
        EffectCase{"VolumeSlideOnFirstTick", [](auto& b) { note(b, 0, fx::VolumeSlide, 0x0F); },
                   flags::SlidesOnFirstTick, Probe::VoiceVolume, 0, {49, 34, 19, 4, 0, 0}},
        EffectCase{"VolumeSlideWord", [](auto& b) { note(b, 0, fx::VolumeSlide, 0x20, 33); }, 0, Probe::VolumeWord, 0,
                   {32, 34, 36, 38, 40, 42}},
        EffectCase{"FineVolumeDownAtRowStart", [](auto& b) { note(b, 0, fx::Extended, 0xB4, 33); }, 0,
                   Probe::VoiceVolume, 0, {28, 28, 28, 28, 28, 28}},
        EffectCase{"SetVolume", [](auto& b) { note(b, 0, fx::SetVolume, 20); }, 0, Probe::VoiceVolume, 0,
                   {20, 20, 20, 20, 20, 20}},
        // Portamentos in linear periods: 16 per semitone, 100/16 cents each.
        EffectCase{"PortaUp", [](auto& b) { note(b, 0, fx::PortaUp, 2); }, 0, Probe::PitchWord, 0,
                   {0, 12, 25, 37, 50, 62}},
        EffectCase{"PortaDown", [](auto& b) { note(b, 0, fx::PortaDown, 2); }, 0, Probe::PitchWord, 0,
                   {0, -13, -25, -38, -50, -63}},
        EffectCase{"FinePortaUpAtRowStart", [](auto& b) { note(b, 0, fx::Extended, 0x12); }, 0, Probe::PitchWord, 0,
                   {12, 12, 12, 12, 12, 12}},
        EffectCase{"TonePortaTowardTarget",
                   [](auto& b) {
                       // Starts the voice a row earlier, since a portamento needs a sounding note
                       // to slide from.
                       note(b, 0, 0, 0);
                       // Four periods are 25 cents, taken on ticks 1 to 5: the row ends at 125 of
                       // the 200 cents, still short of the target.
                       b.at(0, 1, 0) = ev(D4, 0, 0, fx::TonePorta, 4);
                   },
                   0, Probe::PitchWord, 1, {0, 25, 50, 75, 100, 125}},
        EffectCase{"TonePortaStopsAtTarget",
                   [](auto& b) {
                       note(b, 0, 0, 0);
                       // 0x20 is 32 periods, the whole way to D4 in one step. Tick 1 arrives, and
                       // the remaining ticks must hold there without overshooting.
                       b.at(0, 1, 0) = ev(D4, 0, 0, fx::TonePorta, 0x20);
                   },
                   0, Probe::VoicePeriod, 1,
                   {mixerPeriod(48, 0), mixerPeriod(48, 200), mixerPeriod(48, 200), mixerPeriod(48, 200),
                    mixerPeriod(48, 200), mixerPeriod(48, 200)}},
        EffectCase{"TonePortaNoteDoesNotRestart",
                   [](auto& b) {
                       note(b, 0, 0, 0);
                       // Row 0 has already played about 6 x 168 = 1008 samples, so the first tick
                       // here ends near 1176 and reads 1. A restarted sample would read 0.
                       b.at(0, 1, 0) = ev(D4, 0, 0, fx::TonePorta, 4);
                   },
                   0, Probe::VoicePosition, 1, {1, 1, 1, 1, 1, 2}},
        EffectCase{"Vibrato", [](auto& b) { note(b, 0, fx::Vibrato, 0x48); }, 0, Probe::PitchWord, 0,
                   {0, -19, -32, -44, -44, -44}},
        EffectCase{"Tremolo", [](auto& b) { note(b, 0, fx::Tremolo, 0x48, 33); }, 0, Probe::VoiceVolume, 0,
                   {32, 33, 34, 35, 35, 35}},
        // Protracker's order: the note itself on the row's first tick.
        EffectCase{"ArpeggioBaseThenXY", [](auto& b) { note(b, 0, fx::Arpeggio, 0x47); }, 0, Probe::VoicePeriod, 0,
                   {mixerPeriod(48, 0), mixerPeriod(48, 400), mixerPeriod(48, 700), mixerPeriod(48, 0),
                    mixerPeriod(48, 400), mixerPeriod(48, 700)}},
        // Fast Tracker II counts the ticks down from the speed.
        EffectCase{"ArpeggioFastTracker", [](auto& b) { note(b, 0, fx::Arpeggio, 0x47); }, flags::FastTrackerArpeggio,
                   Probe::VoicePeriod, 0,
                   {mixerPeriod(48, 0), mixerPeriod(48, 700), mixerPeriod(48, 400), mixerPeriod(48, 0),
                    mixerPeriod(48, 700), mixerPeriod(48, 400)}},
        EffectCase{"MultiRetriggerVolumeDown", [](auto& b) { note(b, 0, fx::MultiRetrigger, 0x12); }, 0,
                   Probe::VoiceVolume, 0, {64, 64, 63, 63, 62, 62}},
        // About 168 samples a tick: the retriggers at ticks 2 and 4 start again from 0.
        EffectCase{"RetriggerRestartsSample", [](auto& b) { note(b, 0, fx::Extended, 0x92); }, 0,
                   Probe::VoicePositionFine, 0, {1, 3, 1, 3, 1, 3}},
        EffectCase{"NoteCutAtTick", [](auto& b) { note(b, 0, fx::Extended, 0xC2); }, 0, Probe::VoiceVolume, 0,
                   {64, 64, 0, 0, 0, 0}},
        EffectCase{"NoteCutAtTickZero", [](auto& b) { note(b, 0, fx::Extended, 0xC0); }, 0, Probe::VoiceVolume, 0,
                   {0, 0, 0, 0, 0, 0}},
        // The delayed note takes a voice only at its tick (-1: no voice).
        EffectCase{"NoteDelay", [](auto& b) { note(b, 0, fx::Extended, 0xD2); }, 0, Probe::VoiceVolume, 0,
                   {-1, -1, 64, 64, 64, 64}},
        EffectCase{"NotePanWithDynamicPan", [](auto& b) { note(b, 0, fx::SetNotePan, 0x40); }, 0, Probe::PanWord, 0,
                   {64, 64, 64, 64, 64, 64}},
        EffectCase{"SampleOffsetDoubling",
                   [](auto& b) {
                       note(b, 0, fx::SampleOffset, 0x08);
                       // Parameter 0 recalls the 0x08 of row 0, an offset of 8 x 256 = 2048
                       // samples. With the doubling flag the recalled offset is added to the
                       // earlier one: 4096, read as 4.
                       b.at(0, 1, 0) = ev(C4, 0, 0, fx::SampleOffset, 0);
                   },
                   flags::SampleOffsetDoubling, Probe::VoicePosition, 1, {4, 4, 4, 4, 4, 4}},
        // A delayed note starts at its sample offset too (two effect columns
        // carry both), not at the start of the sample (no voice before it: 0).
        EffectCase{"NoteDelayStartsAtTheSampleOffset",
                   [](auto& b) { b.at(0, 0, 0) = ev(C4, 1, 0, fx::SampleOffset, 0x08, fx::Extended, 0xD2); }, 0,
                   Probe::VoicePosition, 0, {0, 0, 2, 2, 2, 2}},
        EffectCase{"SampleOffsetWithoutDoubling",
                   [](auto& b) {
                       note(b, 0, fx::SampleOffset, 0x08);
                       // The same cells as in the doubling case without its flag: the recalled
                       // offset is used as it is, so the note starts at 2048 again and reads 2.
                       b.at(0, 1, 0) = ev(C4, 0, 0, fx::SampleOffset, 0);
                   },
                   0, Probe::VoicePosition, 1, {2, 2, 2, 2, 2, 2}},
        // Scream Tracker parameter memory: D00 repeats the last fine slide.
        EffectCase{"S3mMemoryRepeatsFineSlide",
                   [](auto& b) {
                       // With S3M parameters 0xF3 is a fine slide down by 3, taken once on the
                       // first tick: 64 becomes 61.
                       note(b, 0, fx::VolumeSlide, 0xF3);
                       // No note here, so the voice keeps its 61 and the recalled slide takes it
                       // to 58. A note with an instrument could reset the volume and hide the
                       // repeat.
                       b.at(0, 1, 0) = ev(0, 0, 0, fx::VolumeSlide, 0);
                   },
                   flags::S3mParameters, Probe::VoiceVolume, 1, {58, 58, 58, 58, 58, 58}},
        EffectCase{"S3mFineVolumeUp",
                   [](auto& b) { note(b, 0, fx::VolumeSlide, 0x2F, 33); }, flags::S3mParameters,
                   Probe::VoiceVolume, 0, {34, 34, 34, 34, 34, 34}},
        EffectCase{"S3mExtraFinePorta", [](auto& b) { note(b, 0, fx::PortaUp, 0xE4); }, flags::S3mParameters,
                   Probe::PitchWord, 0, {6, 6, 6, 6, 6, 6}},
        EffectCase{"S3mFinePorta", [](auto& b) { note(b, 0, fx::PortaDown, 0xF2); }, flags::S3mParameters,
                   Probe::PitchWord, 0, {-13, -13, -13, -13, -13, -13}},
        // Song-level commands.
        EffectCase{"SpeedAndTempo",
                   [](auto& b) {
                       // 0x20 is the highest parameter still taken as a speed: speed 32, with the
                       // tempo left at 125.
                       b.at(0, 0, 1) = ev(0, 0, 0, fx::SpeedTempo, 0x20);
                       // 0x21 is the first one taken as a tempo: 33, while the speed stays 32.
                       b.at(0, 1, 1) = ev(0, 0, 0, fx::SpeedTempo, 0x21);
                       b.at(0, 2, 1) = ev(0, 0, 0, fx::SpeedTempo, 1);
                   },
                   0, Probe::SpeedTempo, 4, {32125, 32033, 1033, 1033}},
        EffectCase{"PatternLoop",
                   [](auto& b) {
                       b.at(0, 1, 1) = ev(0, 0, 0, fx::Extended, 0x60);
                       // The low digit counts the returns, not the passes: 2 goes back twice, so
                       // rows 1 and 2 are played three times.
                       b.at(0, 2, 1) = ev(0, 0, 0, fx::Extended, 0x62);
                   },
                   0, Probe::RowTrace, 9, {0, 1, 2, 1, 2, 1, 2, 3, 4}},
        EffectCase{"PatternLoopStartMovesAfterLoop",
                   [](auto& b) {
                       b.at(0, 1, 1) = ev(0, 0, 0, fx::Extended, 0x60);
                       b.at(0, 2, 1) = ev(0, 0, 0, fx::Extended, 0x61);
                       // No loop start is marked after row 1. As the first loop ended on row 2,
                       // the flag has moved the start to row 3, so this loop repeats rows 3 and 4
                       // only.
                       b.at(0, 4, 1) = ev(0, 0, 0, fx::Extended, 0x61);
                   },
                   flags::LoopStartAfterLoop, Probe::RowTrace, 9, {0, 1, 2, 1, 2, 3, 4, 3, 4}},
        EffectCase{"JumpAndBreakTogether",
                   [](auto& b) {
                       b.at(0, 0, 0) = ev(0, 0, 0, fx::PositionJump, 2);
                       // The jump gives the order and the break gives the row, so play goes on at
                       // order 2, row 5. Neither command may cancel the other.
                       b.at(0, 0, 1) = ev(0, 0, 0, fx::PatternBreak, 0x05);
                   },
                   0, Probe::RowTrace, 4, {0, 205, 206, 207}},
        EffectCase{"BreakBeyondRowsStartsAtZero",
                   [](auto& b) { b.at(0, 1, 1) = ev(0, 0, 0, fx::PatternBreak, 0x12); }, 0, Probe::RowTrace, 4,
                   {0, 1, 100, 101}}),
    test::NameField{});

// Rows with a pattern delay repeat their ticks; speed 1 gives one tick per row.
TEST(Sequencer, TicksPerRow) {
    ModuleBuilder b(2, 1, 4);
    // A delay of 2 plays the row's six ticks two more times: 3 x 6 = 18.
    b.at(0, 1, 0) = ev(0, 0, 0, fx::Extended, 0xE2);
    // The new speed already holds for its own row, which therefore has one tick, and it stays for
    // row 3.
    b.at(0, 2, 0) = ev(0, 0, 0, fx::SpeedTempo, 1);
    PlayerHarness h(b.build());
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(h.row(0, 0).size(), 6u);
    EXPECT_EQ(h.row(0, 1).size(), 18u);
    EXPECT_EQ(h.row(0, 2).size(), 1u);
    EXPECT_EQ(h.row(0, 3).size(), 1u);
    EXPECT_TRUE(h.ended);
}

TEST(Sequencer, GlobalVolumeAndItsSlide) {
    ModuleBuilder b(2, 1, 4);
    b.addInstrument(64);
    b.at(0, 0, 0) = ev(C4, 1, 0, fx::SetGlobalVolume, 32);
    // Up by 2 on each tick after the first: five steps at speed 6, so 32 grows to 42. It sits on
    // channel 1 yet changes the note on channel 0, as the volume is global.
    b.at(0, 1, 1) = ev(0, 0, 0, fx::GlobalVolumeSlide, 0x20);
    PlayerHarness h(b.build());
    ASSERT_EQ(h.play(), 0);
    // The slide's own row still starts at 32, as nothing moves on its first tick; the full sum
    // shows only at the start of row 2.
    EXPECT_EQ(h.row(0, 1).front()->globalVolume, 32);
    EXPECT_EQ(h.row(0, 2).front()->globalVolume, 42);
    // The voice hears the global volume: half of it, then the slide.
    EXPECT_EQ(h.row(0, 0)[1]->channels[0].voiceVolume, 32);
    // The note from row 0 is still playing at its own 64, so it is heard at 64 x 42 / 64 = 42.
    EXPECT_EQ(h.row(0, 2)[1]->channels[0].voiceVolume, 42);
}

}  // namespace
}  // namespace trv
