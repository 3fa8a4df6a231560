// How a run ends, as a script or a listener sees it: the exit status, the
// messages, the output written, and what an interrupted run leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "load/load_module.h"
#include "platform/process.h"
#include "support/mod_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A short module: one pattern of 64 rows with a note at its start.
Bytes shortModule(const std::string& title, int period) {
    ModFixture m;
    m.title = title;
    m.sample(1, Bytes(400, 0x40));
    m.instruments[0].loopStartWords = 0;
    m.instruments[0].loopLengthWords = 200;
    m.set(0, 0, 0, {period, 1, 0, 0});
    return m.build();
}

// The standard output of a shell command (a packer run on the fly).
Bytes shellOutput(const std::string& command) {
    platform::CaptureOptions o;
    o.outputLimit = std::size_t{1} << 26;
    return platform::runCapture({"sh", "-c", command}, o).output;
}

class RunOutcome : public ::testing::Test {
protected:
    RunOutcome() {
        setup.workDir = dir.path().string();
        setup.env["HOME"] = dir.path().string();
        dir.write("a.mod", shortModule("song a", 428));
        dir.write("b.mod", shortModule("song b", 214));
        dir.write("junk.bin", Bytes(3000, 0x55));
        dir.write("broken.gz", Bytes{0x1F, 0x8B, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    }
    RunResult trv(std::vector<std::string> args) {
        args.insert(args.begin(), {"--norc", "-f", "8000"});
        return runTrv(args, setup);
    }
    std::uintmax_t outputSize(const std::string& name = "out.raw") const {
        std::error_code e;
        const auto size = fs::file_size(dir / name, e);
        return e ? 0 : size;
    }

    TempDir dir;
    RunSetup setup;
};

// The exit status says whether anything could be played: 1 when every
// named module failed to load, 0 when at least one played.
TEST_F(RunOutcome, StatusTellsWhetherAnyModulePlayed) {
    const std::uintmax_t aAlone = [&] {
        EXPECT_EQ(trv({"-o", "out.raw", "a.mod"}).status, 0);
        return outputSize();
    }();
    ASSERT_GT(aAlone, 0u);
    const struct {
        std::vector<std::string> modules;
        int status;
        std::string err;          // exact, or a line that must be there when gzipSpeaks
        bool gzipSpeaks = false;  // gzip adds its own complaint
        std::uintmax_t output;
    } cases[] = {
        {{"missing.mod"}, 1, "trv: missing.mod: No such file or directory\n", false, 0},
        {{"junk.bin"}, 1, "trv: junk.bin: unrecognized file format\n", false, 0},
        {{"broken.gz"}, 1, "trv: broken.gz: unrecognized file format\n", true, 0},
        {{"missing.mod", "junk.bin"}, 1,
         "trv: missing.mod: No such file or directory\ntrv: junk.bin: unrecognized file format\n", false, 0},
        {{"missing.mod", "a.mod"}, 0, "trv: missing.mod: No such file or directory\n", false, aAlone},
        {{"a.mod", "junk.bin"}, 0, "trv: junk.bin: unrecognized file format\n", false, aAlone},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-o", "out.raw"};
        args.insert(args.end(), c.modules.begin(), c.modules.end());
        SCOPED_TRACE(c.modules.front() + (c.modules.size() > 1 ? " " + c.modules.back() : ""));
        const RunResult r = trv(args);
        EXPECT_EQ(r.status, c.status);
        if (c.gzipSpeaks) EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        else EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(outputSize(), c.output);

        // Loading only: the same verdict.
        std::vector<std::string> load{"--load-only"};
        load.insert(load.end(), c.modules.begin(), c.modules.end());
        EXPECT_EQ(trv(load).status, c.status);
    }
}

// A decompression bomb is refused for what it is.
TEST_F(RunOutcome, UnpackedSizePastTheLimitIsSaidSo) {
    const Bytes bomb = shellOutput("head -c 300000000 /dev/zero | gzip -1");
    ASSERT_FALSE(bomb.empty());
    dir.write("bomb.gz", bomb);
    const RunResult r = trv({"-o", "out.raw", "bomb.gz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "trv: bomb.gz: unpacked size passes the limit of 256 MiB\n");
    EXPECT_EQ(outputSize(), 0u);
}

// An output file that cannot be made: the file and the reason are named.
TEST_F(RunOutcome, OutputFileThatCannotBeMadeIsNamed) {
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/no/such/dir/x.raw", "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult r = trv({"-o", c.path, "a.mod"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "trv: " + c.path + ": " + c.reason + "\ntrv: can't initialize driver\n");
    }
}

// Once the output is open its format is fixed: a per-module section that
// asks for stereo (mono is the default) cannot switch the raw stream in the
// middle of the file.
TEST_F(RunOutcome, PerModuleSectionsKeepTheOutputFormat) {
    const Bytes b = readFile(dir / "b.mod");
    std::ostringstream section;
    section << ":" << cksum(b) << " " << b.size() << "\nmono=no\nloop=no\n";
    writeText(dir, "trv-modules.conf", section.str());

    ASSERT_EQ(trv({"-o", "out.raw", "a.mod"}).status, 0);
    const std::uintmax_t a = outputSize();
    fs::remove(dir / "trv-modules.conf");
    ASSERT_EQ(trv({"-o", "out.raw", "b.mod"}).status, 0);
    const std::uintmax_t bAlone = outputSize();
    writeText(dir, "trv-modules.conf", section.str());

    RunResult r = trv({"-o", "out.raw", "a.mod", "b.mod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(outputSize(), a + bAlone);
    r = trv({"-v", "-o", "out.raw", "a.mod", "b.mod"});
    EXPECT_NE(r.err.find("Per-module setting ignored: the output format is fixed once the output is open\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(outputSize(), a + bAlone);
}

// A packed module read from a pipe: read once, and the unpacker gets the
// bytes that were read.
TEST_F(RunOutcome, PackedModuleFromAPipe) {
    const Bytes module = readFile(dir / "a.mod");
    const Bytes packed = shellOutput("gzip -c < '" + (dir / "a.mod").string() + "'");
    ASSERT_FALSE(packed.empty());
    ASSERT_EQ(trv({"-o", "plain.raw", "a.mod"}).status, 0);

    setup.input.assign(packed.begin(), packed.end());
    const RunResult r = trv({"-v", "-o", "out.raw", "/dev/stdin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Decrunching gzip file... done\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("song a"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "out.raw"), readFile(dir / "plain.raw"));
}

// ---- an interrupted unpacking ---------------------------------------------

// trv started with the given environment and no descriptors beyond 0-2.
pid_t startTrv(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& workDir) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    close_range(3, ~0u, 0);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<std::string> full{"trv"};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(TRV_BINARY, argv.data());
    _exit(127);
}

bool waitForFile(const fs::path& path, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Gone, or a zombie waiting for whoever inherited it.
bool processEnded(pid_t pid) {
    for (int waited = 0; waited < 3000; waited += 20) {
        if (kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A signal while a nested unpacker runs: trv ends it, leaves no file in the
// temporary directory, and the unpacker held no descriptor of trv's but its
// input and output.
TEST(InterruptedUnpacking, LeavesNothingBehind) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "bin");
        // The stand-in gzip records its descriptors, then takes its time.
        writeScript(dir / "bin" / "gzip",
                    "#!/bin/sh\nls -l /proc/$$/fd > \"$TRV_TEST_DIR/fds\"\necho $$ > \"$TRV_TEST_DIR/pid\"\n"
                    "exec sleep 60\n");
        // bzip2 (the real one) around gzip-looking data: the stand-in unpacks
        // a layer that exists only in memory.
        dir.write("inner", Bytes{0x1F, 0x8B, 0x08, 0x00, 1, 2, 3, 4});
        dir.write("song.mod.bz2", shellOutput("bzip2 -c < '" + (dir / "inner").string() + "'"));

        const std::map<std::string, std::string> env{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"},
                                                     {"TMPDIR", (dir / "tmp").string()},
                                                     {"HOME", dir.path().string()},
                                                     {"TRV_TEST_DIR", dir.path().string()}};
        const pid_t trv = startTrv({"--norc", "-o", "out.raw", "song.mod.bz2"}, env, dir.path().string());
        ASSERT_TRUE(waitForFile(dir / "pid", 10000)) << "the stand-in never ran";
        std::ifstream pidFile(dir / "pid");
        pid_t unpacker = 0;
        pidFile >> unpacker;
        kill(trv, sig);
        int status = 0;
        ASSERT_EQ(waitpid(trv, &status, 0), trv);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 254);
        EXPECT_TRUE(processEnded(unpacker)) << "the unpacker runs on";
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a temporary file was left behind";

        // 0: the private copy, 1: the pipe to trv, 2: the error output; from
        // 10 on only the shell's own (its script, saved descriptors).
        std::ifstream fds(dir / "fds");
        std::string listed((std::istreambuf_iterator<char>(fds)), std::istreambuf_iterator<char>());
        std::istringstream lines(listed);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("total", 0) == 0) continue;
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            ASSERT_GE(w.size(), 11u) << line;
            const std::string fd = w[8];
            EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || fd.size() > 1) << "inherited: " << line;
        }
    }
}

}  // namespace
}  // namespace trv::test
