// trv in a pseudo-terminal, driven by keys and signals as a person would.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "support/pty_player.h"

namespace trv::test {
namespace {

const std::string kCorpus = TRV_CORPUS_DIR;
// Four channels, several orders.
const std::string kSongA = kCorpus + "/black-box--ein1.mod";
const std::string kSongB = kCorpus + "/bugsquish--corpses.mod";

// 8-bit mono at 8000 Hz: 160 bytes a tick, so the 4 KiB pipe holds a few rows.
std::vector<std::string> args(std::vector<std::string> more) {
    std::vector<std::string> a{"-v", "-l", "-f", "8000", "-b", "8", "-m"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The last full status line on the screen: order and row shown there.
struct Status {
    int order = -1;
    int pattern = -1;
    int row = -1;
};

Status lastStatus(const std::string& screen) {
    static const std::regex full(R"(Pos\[([0-9]{3})/[0-9]{3}\] Pat\[([0-9A-F]{2})/[0-9A-F]{2}\])");
    static const std::regex row(R"(([0-9A-F]{2})/[0-9A-F]{2}\] Chn\[[0-9A-F]{2}/[0-9A-F]{2})");
    Status s;
    for (auto it = std::sregex_iterator(screen.begin(), screen.end(), full); it != std::sregex_iterator(); ++it) {
        s.order = std::stoi((*it)[1], nullptr, 10);
        s.pattern = std::stoi((*it)[2], nullptr, 16);
    }
    for (auto it = std::sregex_iterator(screen.begin(), screen.end(), row); it != std::sregex_iterator(); ++it)
        s.row = std::stoi((*it)[1], nullptr, 16);
    return s;
}

bool silent(const std::string& pcm) {
    for (char c : pcm)
        if (c != 0) return false;
    return true;
}

TEST(Interactive, StatusLineShowsPositionRowAndChannels) {
    PtyPlayer trv(args({kSongA}));
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA + "... (1 of 1)"));
    trv.settle();
    EXPECT_TRUE(std::regex_search(trv.screen(),
                                  std::regex(R"(\rTempo\[[0-9A-F]{2}\] BPM\[[0-9]{3}\] Pos\[000/[0-9]{3}\] )"
                                             R"(Pat\[[0-9A-F]{2}/[0-9A-F]{2}\] Row\[  /  \] Chn\[  /  \]\x08)"
                                             R"(\x08{16}00/3F\] Chn\[0[0-4]/0[0-4])")))
        << trv.screen();
    EXPECT_EQ(lastStatus(trv.screen()).order, 0);
    trv.type("q");
    trv.drain(8192);
    EXPECT_EQ(trv.wait(), 0);
}

TEST(Interactive, KeyModeWhilePlayingAndSettingsRestoredAfter) {
    PtyPlayer trv(args({kSongA}));
    const termios before = trv.terminalSettings();
    ASSERT_TRUE(trv.waitFor("Loading"));
    trv.settle();
    const termios during = trv.terminalSettings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_cc[VMIN], 0);
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
    const termios after = trv.terminalSettings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    EXPECT_NE(trv.screen().find("(SKIPPED)"), std::string::npos);
}

TEST(Interactive, FatalSignalRestoresTheTerminal) {
    PtyPlayer trv(args({kSongA}));
    const termios before = trv.terminalSettings();
    ASSERT_TRUE(trv.waitFor("Loading"));
    // The player is in its loop once a status line is drawn.
    ASSERT_TRUE(trv.waitFor("Chn[")) << trv.screen();
    trv.signal(SIGTERM);
    EXPECT_EQ(trv.wait(), 254) << trv.screen();
    EXPECT_NE(trv.screen().find("\n*** Interrupted: signal 15 caught\n"), std::string::npos) << trv.screen();
    EXPECT_EQ(trv.terminalSettings().c_lflag, before.c_lflag) << trv.screen();
}

// f and b move one order, from wherever the player stands.
TEST(Interactive, ForwardAndBackKeysMoveOneOrder) {
    PtyPlayer trv(args({"-s", "1", kSongA}));
    ASSERT_TRUE(trv.waitFor("Loading"));
    trv.settle();
    const Status start = lastStatus(trv.screen());
    ASSERT_EQ(start.order, 1) << trv.screen();
    trv.type("f");
    trv.drain(4096);
    trv.settle();
    EXPECT_EQ(lastStatus(trv.screen()).order, 2) << trv.sinceMark();
    trv.type("b");
    trv.drain(4096);
    trv.settle();
    EXPECT_EQ(lastStatus(trv.screen()).order, 1);
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
}

TEST(Interactive, NextPreviousAndQuitMoveThroughTheList) {
    PtyPlayer trv(args({kSongA, kSongB}));
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA + "... (1 of 2)"));
    trv.settle();
    trv.type("n");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongB + "... (2 of 2)"));
    trv.settle();
    trv.type("p");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA + "... (1 of 2)"));
    trv.settle();
    // Going back from the first module plays it again.
    trv.type("p");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA + "... (1 of 2)"));
    trv.settle();
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
    EXPECT_EQ(trv.sinceMark().find("Loading"), std::string::npos);
    EXPECT_NE(trv.screen().find("\t4 modules played, total time 0h00min"), std::string::npos) << trv.screen();
}

TEST(Interactive, SpacePausesAndSignalsSkipEvenWhilePaused) {
    PtyPlayer trv(args({kSongA, kSongB}));
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA));
    trv.settle();
    trv.type(" ");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("] - PAUSED"));
    // Paused: the player writes no more sound.
    trv.drain(4096, 300);
    EXPECT_TRUE(trv.drain(1, 1000).empty());
    trv.signal(SIGUSR1);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongB + "... (2 of 2)"));
    trv.settle();
    trv.type(" ");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("] - PAUSED"));
    trv.signal(SIGUSR2);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA + "... (1 of 2)"));
    trv.settle();
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
}

TEST(Interactive, DigitsMuteChannelsAndBangUnmutes) {
    PtyPlayer trv(args({"--stereo", kSongA}));
    ASSERT_TRUE(trv.waitFor("Loading"));
    trv.settle();
    trv.type("1234");
    trv.drain(8192);
    trv.settle();
    // Once the buffered ticks are out, every channel is silent.
    EXPECT_TRUE(silent(trv.drain(4096)));
    trv.type("!");
    trv.drain(8192);
    EXPECT_FALSE(silent(trv.drain(4096)));
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
}

// Started from a shell script, trv shares the script's process group, which
// is not its parent's process id: it is in the foreground all the same,
// shows its progress and status line and takes keys.
TEST(Interactive, StartedFromAShellScriptIsInTheForeground) {
    PtyPlayer trv(args({kSongA}), true);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA + "... (1 of 1)")) << trv.screen();
    trv.settle();
    EXPECT_GE(lastStatus(trv.screen()).order, 0) << trv.screen();
    EXPECT_EQ(trv.terminalSettings().c_lflag & (ICANON | ECHO), 0u);
    trv.type("q");
    trv.drain(8192);
    EXPECT_EQ(trv.wait(), 0);
    EXPECT_NE(trv.screen().find("(SKIPPED)"), std::string::npos);
}

TEST(Interactive, GainHelpMuteAndSeekKeys) {
    PtyPlayer trv(args({kSongA}));
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA));
    trv.settle();
    // The status line shows the song's time and length.
    EXPECT_NE(trv.screen().find("] 0:00 / 3:04"), std::string::npos) << trv.screen();
    trv.type("++");
    trv.drain(4096);
    EXPECT_TRUE(trv.waitFor("gain +2 dB"));
    trv.type("h");
    trv.drain(4096);
    EXPECT_TRUE(trv.waitFor("Keys:"));
    trv.type("3");
    trv.drain(4096);
    EXPECT_TRUE(trv.waitFor("Muted channels: 2\n"));
    // Right arrow: ten seconds on, without the ten seconds of sound.
    trv.type("\x1b[C");
    trv.drain(4096);
    EXPECT_TRUE(trv.waitFor("] 0:1")) << trv.sinceMark();
    trv.type("\x1b[D");
    trv.drain(4096);
    EXPECT_TRUE(trv.waitFor("] 0:0")) << trv.sinceMark();
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
}

TEST(Interactive, ForwardOnTheLastOrderGoesToTheNextModule) {
    // The song has 24 orders.
    PtyPlayer trv(args({"-s", "23", kSongA, kSongB}));
    ASSERT_TRUE(trv.waitFor("Loading " + kSongA));
    trv.settle();
    EXPECT_EQ(lastStatus(trv.screen()).order, 23);
    trv.type("f");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("Loading " + kSongB + "... (2 of 2)")) << trv.sinceMark();
    EXPECT_NE(trv.screen().find("(SKIPPED)"), std::string::npos);
    trv.settle();
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
}

TEST(Interactive, WithoutVerboseATerminalShowsOneLinePerModule) {
    PtyPlayer trv({"-f", "8000", "-b", "8", kSongA, kSongB});
    ASSERT_TRUE(trv.waitFor("einsteinium-01 [M.K. (4 channel MOD)] 3:04\n")) << trv.screen();
    trv.type("n");
    trv.drain(4096);
    ASSERT_TRUE(trv.waitFor("[M.K. (4 channel MOD)]")) << trv.screen();
    trv.type(" ");   // pausing prints nothing without the status line
    trv.settle();
    EXPECT_EQ(trv.screen().find("PAUSED"), std::string::npos);
    trv.type("q");
    EXPECT_EQ(trv.wait(), 0);
}

}  // namespace
}  // namespace trv::test
