// The one decoder of song-level commands that the sequencer and the song
// scan both read.
#include "player/song_commands.h"

#include <gtest/gtest.h>

#include "model/effects.h"

namespace trv {
namespace {

// One row of the decoding tables. Code and parameter go in as a cell would carry them, and the
// rule flag changes how a slide with both digits set is read. The text only labels a failure.
struct Case {
    const char* what;
    int code;
    int param;
    bool s3mParameters;
    SongCommand expected;
};

// A break's parameter is read as two decimal digits: 0x32 gives 3 x 10 + 2 = 32, and 0xFF gives 15
// x 10 + 15 = 165. The decoder is given no row count, so it passes 165 on unclipped.
TEST(SongCommands, DecodesEachCode) {
    const Case cases[] = {
        {"jump", fx::PositionJump, 0x12, false, {SongAction::PositionJump, 0x12}},
        {"break row is decimal", fx::PatternBreak, 0x32, false, {SongAction::PatternBreak, 32}},
        {"break past 99", fx::PatternBreak, 0xFF, false, {SongAction::PatternBreak, 165}},
        {"F00 does nothing", fx::SpeedTempo, 0, false, {SongAction::NoChange, 0}},
        {"F01 speed", fx::SpeedTempo, 1, false, {SongAction::SetSpeed, 1}},
        {"F20 still a speed", fx::SpeedTempo, 32, false, {SongAction::SetSpeed, 32}},
        {"F21 a tempo", fx::SpeedTempo, 33, false, {SongAction::SetTempo, 33}},
        {"A00 does nothing", fx::SetSpeedS3m, 0, false, {SongAction::NoChange, 0}},
        {"Axx any speed", fx::SetSpeedS3m, 0x80, false, {SongAction::SetSpeed, 0x80}},
        {"global volume as given", fx::SetGlobalVolume, 0x90, false, {SongAction::SetGlobalVolume, 0x90}},
        {"not a song command", fx::Vibrato, 0x44, false, {SongAction::NotSong, 0}},
        {"extended is the channel's", fx::Extended, 0xE2, false, {SongAction::NotSong, 0}},
    };
    for (const auto& c : cases) {
        // Fresh slide memory for each case, so no row depends on the one before it.
        int globalSlide = 0, tempoSlide = 0;
        EXPECT_EQ(decodeSongCommand(c.code, c.param, c.s3mParameters, {globalSlide, tempoSlide}), c.expected) << c.what;
    }
}

TEST(SongCommands, GlobalVolumeSlideKeepsTheSongsLastAmount) {
    const Case cases[] = {
        {"up", fx::GlobalVolumeSlide, 0x30, false, {SongAction::GlobalVolumeSlide, 3}},
        {"down", fx::GlobalVolumeSlide, 0x02, false, {SongAction::GlobalVolumeSlide, -2}},
        {"no parameter repeats", fx::GlobalVolumeSlide, 0x00, false, {SongAction::GlobalVolumeSlide, 7}},
        {"F1 plain", fx::GlobalVolumeSlide, 0xF1, false, {SongAction::GlobalVolumeSlide, 14}},
        {"F1 fine: down by one", fx::GlobalVolumeSlide, 0xF1, true, {SongAction::GlobalVolumeSlide, -1}},
        {"2F fine: up by one", fx::GlobalVolumeSlide, 0x2F, true, {SongAction::GlobalVolumeSlide, 1}},
        {"F0 is no fine slide", fx::GlobalVolumeSlide, 0xF0, true, {SongAction::GlobalVolumeSlide, 15}},
    };
    for (const auto& c : cases) {
        // Starting at 7 shows which cases read the memory: only the zero parameter returns it.
        // Plain F1 nets both digits, 15 up less 1 down, giving 14.
        int globalSlide = 7, tempoSlide = 0;
        EXPECT_EQ(decodeSongCommand(c.code, c.param, c.s3mParameters, {globalSlide, tempoSlide}), c.expected) << c.what;
        // The memory holds the signed amount already decoded, so it must equal the command's
        // value, also after a repeat.
        EXPECT_EQ(globalSlide, c.expected.value) << c.what;
    }
}

TEST(SongCommands, TempoSlideRepeatsTheChannelsLastParameter) {
    int globalSlide = 0, tempoSlide = 0;
    // Both memories are captured by reference, so a call sees what the last one left and the order
    // of the checks matters.
    const auto decode = [&](int p) { return decodeSongCommand(fx::TempoSlide, p, false, {globalSlide, tempoSlide}); };
    EXPECT_EQ(decode(0x00), (SongCommand{SongAction::NoChange, 0}));   // nothing to repeat yet
    EXPECT_EQ(decode(0x13), (SongCommand{SongAction::TempoSlide, 3}));
    EXPECT_EQ(decode(0x00), (SongCommand{SongAction::TempoSlide, 3}));
    EXPECT_EQ(decode(0x05), (SongCommand{SongAction::TempoSlide, -5}));
    // Unlike the global slide, the tempo memory keeps the raw parameter, 0x05 and not -5; the
    // direction is worked out again at a repeat.
    EXPECT_EQ(tempoSlide, 0x05);
    EXPECT_EQ(decode(0x10), (SongCommand{SongAction::TempoSlide, -5}));   // T10 has no amount: the last one
    EXPECT_EQ(globalSlide, 0);
}

}  // namespace
}  // namespace trv
