// What a user can trust of a run: an output never lands on a module, a
// failed write is said and ends the run, a reader that goes away ends it
// quietly, messages say what happened, and what a file or a name holds
// never reaches the terminal as control bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/mod_fixture.h"
#include "support/pty_player.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/xm_fixture.h"

namespace trv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes shortModule() {
    ModFixture m;
    m.sample(1, Bytes(4000, 0x40));
    m.set(0, 0, 0, {428, 1, 0, 0});
    return m.build();
}

class SafeRuns : public ::testing::Test {
protected:
    SafeRuns() {
        setup.workDir = dir.path().string();
        setup.env["HOME"] = dir.path().string();
        module = shortModule();
        dir.write("a.mod", module);
        dir.write("b.mod", module);
    }
    RunResult trv(std::vector<std::string> args) {
        args.insert(args.begin(), {"--norc", "-f", "8000"});
        return runTrv(args, setup);
    }
    RunResult shell(const std::string& command) {
        return runProgram("/bin/sh", {"sh", "-c", command}, setup);
    }
    TempDir dir;
    RunSetup setup;
    Bytes module;
};

// Refused before anything is opened for writing: the module stays whole.
TEST_F(SafeRuns, OutputNeverLandsOnAModule) {
    ASSERT_EQ(::link((dir / "a.mod").c_str(), (dir / "linked.out").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string output;
        std::string said;
    } cases[] = {
        {{"-o", "a.mod", "a.mod"}, "a.mod", "trv: a.mod: is one of the modules to play; not writing the output over it\n"},
        {{"-o", "./a.mod", "b.mod", "a.mod"}, "a.mod", "is one of the modules to play"},
        {{"-o", "linked.out", "a.mod"}, "linked.out", "trv: linked.out: is one of the modules to play"},
        {{"-o", "a.mod", "b.mod"}, "a.mod", "trv: a.mod: is a module (M.K. (4 channel MOD)); not writing the output over it\n"},
        {{"-d", "file", "-o", "b.mod", "a.mod"}, "b.mod", "is a module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const RunResult r = trv(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir / c.output), module);
    }
}

// An earlier output (or any file no format takes) is written over, as
// sox and every renderer do.
TEST_F(SafeRuns, EarlierOutputsAreWrittenOver) {
    dir.write("out.raw", Bytes(5000, 0x11));
    dir.write("out.wav", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    for (const std::string out : {"out.raw", "out.wav"}) {
        const RunResult r = trv({"-t", "1", "-o", out, "a.mod"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(readFile(dir / out), Bytes(5000, 0x11));
        EXPECT_GT(fs::file_size(dir / out), 12u);
    }
}

TEST_F(SafeRuns, WriteFailuresAreSaidAndEndTheRun) {
    const struct {
        std::string command;
        std::string said;
    } cases[] = {
        {"-o /dev/full a.mod b.mod", "trv: /dev/full: No space left on device\n"},
        {"-o /dev/full -v a.mod", "trv: /dev/full: No space left on device\n"},
        {"-c a.mod > /dev/full", "trv: standard output: No space left on device\n"},
    };
    const std::string binary = TRV_BINARY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult r = shell("'" + binary + "' --norc -f 8000 " + c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // Said once, and the second module is not tried on a broken output.
        EXPECT_EQ(r.err.find(c.said), r.err.rfind(c.said)) << r.err;
        EXPECT_EQ(r.err.find("Loading b.mod"), std::string::npos) << r.err;
    }
}

TEST_F(SafeRuns, AClosedPipeEndsTheRunQuietly) {
    const std::string binary = TRV_BINARY;
    // The song lasts 7.7 s: 1000 bytes are the start of it.
    const RunResult r = shell("{ '" + binary + "' --norc -c a.mod; echo $? > status; } | head -c 1000 > got");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::file_size(dir / "got"), 1000u);
    const Bytes status = readFile(dir / "status");
    EXPECT_EQ(std::string(status.begin(), status.end()), "0\n");
}

// Each message says what happened, in words a user can act on.
TEST_F(SafeRuns, MessagesSayWhatHappened) {
    fs::create_directory(dir / "songs");
    Bytes cut = module;
    cut.resize(cut.size() - 3000);
    dir.write("cut.mod", cut);
    // Cut inside the pattern: the pattern's end and every sample are gone.
    Bytes patternCut = module;
    patternCut.resize(1500);
    dir.write("patterncut.mod", patternCut);
    dir.write("empty.ult", Bytes{'M', 'A', 'S', '_', 'U', 'T', 'r', 'a', 'c', 'k', '_', 'V', '0', '0', '4', 0, 0});
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"-o", "out.raw", "songs"}, 1, "trv: songs: is a directory\n"},
        {{"-d", "nosuch", "a.mod"}, 254, "trv: driver does not exist\ntrv: the drivers are: file, dart\n"},
        {{"-o", "out.raw", "-t", "1", "cut.mod"}, 0, "trv: cut.mod: samples cut short: 3000 of 4000 bytes missing\n"},
        {{"-o", "out.raw", "-t", "1", "patterncut.mod"}, 0,
         "trv: patterncut.mod: file ends at byte 1500; patterns and samples past it are missing\n"},
        {{"-o", "out.raw", "-t", "1", "patterncut.mod"}, 0, "trv: patterncut.mod: samples cut short: 4000 of 4000"},
        {{"-o", "out.raw", "empty.ult"}, 1, "trv: empty.ult: possibly corrupted file\n"},
        {{"-o", "out.raw", "-s", "1", "a.mod"}, 255, "trv: -s 1: the song has 1 order (0 to 0)\n"},
        {{"-o", "out.raw", "-s", "0", "a.mod"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const RunResult r = trv(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.said.empty()) EXPECT_EQ(r.err, "");
        else EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST_F(SafeRuns, HelpIsNoFailureAndNamesWhatIsThere) {
    const RunResult r = trv({"-h"});
    EXPECT_EQ(r.status, 0);
    // Lists wrap between words: compare with every run of blanks as one.
    std::string text;
    for (const char c : r.out) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
    }
    for (const std::string line :
         {"$HOME/.trvrc, $HOME/.trv/trv.conf or ./trv.conf", "-B --big-endian", "--crunch num", "Audio Sculpture",
          "Protracker 3.6 IFF", "Poly Tracker", "dart (Sound card through ALSA)"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    for (const std::string gone : {"/etc/trvrc", "Sculpure", "OS/2"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    EXPECT_EQ(trv({"--help"}).status, 0);
}

// Names reach the terminal with their control bytes escaped: a module or
// a file name cannot send escape sequences to it.
TEST_F(SafeRuns, ControlBytesInNamesAreShownEscaped) {
    XmModule x;
    x.tracker = "Evil\x1b]0;owned\x07";
    x.patterns.resize(1);
    dir.write("evil.xm", buildXm(x));
    dir.write("junk\x1b[2J.bin", Bytes(100, 0x55));
    const RunResult xm = trv({"-v", "--load-only", "evil.xm"});
    EXPECT_EQ(xm.status, 0) << xm.err;
    EXPECT_EQ(xm.err.find('\x1b'), std::string::npos) << xm.err;
    EXPECT_NE(xm.err.find("Tracker name   : Evil ]0;owned"), std::string::npos) << xm.err;
    const RunResult junk = trv({"-v", "-o", "out.raw", "junk\x1b[2J.bin"});
    EXPECT_EQ(junk.err.find('\x1b'), std::string::npos) << junk.err;
    EXPECT_NE(junk.err.find("Loading junk\\x1B[2J.bin..."), std::string::npos) << junk.err;
    EXPECT_NE(junk.err.find("trv: junk\\x1B[2J.bin: unrecognized file format"), std::string::npos) << junk.err;
}

// The largest resident size of the children waited for so far, in KiB.
long childPeakKib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Memory, measured: a device that never ends and a bzip2 bomb stay within
// the unpacking bound (256 MiB) and a small margin.
TEST_F(SafeRuns, EndlessInputStaysWithinTheUnpackBound) {
#ifdef TRV_TEST_SANITIZED
    // The sanitizers' shadow memory and allocator add to the peak.
    constexpr long kBoundKib = 256 * 1024 + 160 * 1024;
#else
    constexpr long kBoundKib = 256 * 1024 + 32 * 1024;
#endif
    const RunResult zero = trv({"-o", "out.raw", "/dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_LT(childPeakKib(), kBoundKib);

    platform::CaptureOptions o;
    o.outputLimit = std::size_t{1} << 20;
    const Bytes bomb = platform::runCapture({"sh", "-c", "head -c 400000000 /dev/zero | bzip2 -9"}, o).output;
    ASSERT_FALSE(bomb.empty());
    dir.write("bomb.bz2", bomb);
    const RunResult r = trv({"-o", "out.raw", "bomb.bz2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unpacked size passes the limit"), std::string::npos) << r.err;
    EXPECT_LT(childPeakKib(), kBoundKib);
}

// A FIFO nobody writes to is no module, and no reason to wait for ever.
TEST_F(SafeRuns, AFifoWithoutWriterDoesNotHoldTheRun) {
    ASSERT_EQ(::mkfifo((dir / "pipe.mod").c_str(), 0600), 0);
    const std::string binary = TRV_BINARY;
    const RunResult r = shell("timeout 20 '" + binary + "' --norc -o out.raw pipe.mod a.mod");
    EXPECT_EQ(r.status, 0) << r.err;   // 124 when the time-out had to end it
    EXPECT_NE(r.err.find("trv: pipe.mod: unrecognized file format"), std::string::npos) << r.err;
    EXPECT_GT(fs::file_size(dir / "out.raw"), 0u);
}

std::vector<std::string> ptyArgs(const std::string& module) { return {"--norc", "-v", "-f", "8000", module}; }

// Whatever ends the run, the terminal gets its settings back.
TEST(SafeRunsTerminal, RestoredAfterHangUpAlarmAndAClosedPipe) {
    for (const int sig : {SIGHUP, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(sig);
        TempDir songs;
        const std::string song = songs.write("a.mod", shortModule());
        PtyPlayer trv(ptyArgs(song));
        const termios before = trv.terminalSettings();
        ASSERT_TRUE(trv.waitFor("Chn[")) << trv.screen();
        trv.drain(4096);
        ASSERT_EQ(trv.terminalSettings().c_lflag & ECHO, 0u) << trv.screen();
        if (sig == SIGPIPE) {
            // A reader that goes away: the run ends by itself, quietly.
            trv.closePcm();
            EXPECT_EQ(trv.wait(), 0) << trv.screen();
            EXPECT_EQ(trv.screen().find("Broken pipe"), std::string::npos) << trv.screen();
        } else {
            trv.signal(sig);
            EXPECT_EQ(trv.wait(), 254) << trv.screen();
        }
        EXPECT_EQ(trv.terminalSettings().c_lflag, before.c_lflag) << trv.screen();
    }
}

}  // namespace
}  // namespace trv::test
