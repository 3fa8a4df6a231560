// trv -o x.wav as a user runs it: a WAV file that holds exactly the PCM of
// the raw output, read back by sox, and still valid when a key or a signal
// ends the run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/pty_player.h"
#include "support/run_program.h"
#include "support/test_names.h"
#include "support/wav_reader.h"

namespace trv::test {
namespace {

namespace fs = std::filesystem;

// Built from the source directory because the runs start inside a temporary directory, where a
// bare relative name would not be found.
const std::string kDemo = std::string(TRV_SOURCE_DIR) + "/examples/tarvelo-demo.mod";

class WavRun : public ::testing::Test {
protected:
    // The fixed options go in front and the module goes last, so a test's own options sit between
    // them. The rate of 22050 is the one the header checks expect, and HOME points into the
    // temporary directory.
    RunResult run(std::vector<std::string> args) {
        RunSetup setup;
        setup.workDir = dir.path().string();
        setup.env["HOME"] = dir.path().string();
        args.insert(args.begin(), {"--norc", "-t", "1", "-f", "22050"});
        args.push_back(kDemo);
        return runTrv(args, setup);
    }
    std::vector<std::uint8_t> file(const std::string& name) { return readFile(dir / name); }
    // Started through env so that soxi is found on the PATH. The text comes back with its newline,
    // which the callers include in what they compare.
    std::string soxi(const std::string& option, const std::string& name) {
        const RunResult r = runProgram("/usr/bin/env", {"env", "soxi", option, (dir / name).string()});
        EXPECT_EQ(r.status, 0) << r.err << " (sox is installed by scripts/deps)";
        return r.out;
    }
    TempDir dir;
};

struct WavCase {
    std::vector<std::string> wavArgs;
    std::vector<std::string> rawArgs;   // the same samples as raw PCM
    int channels;
    int bits;
    std::string note;                   // printed with -v, or empty
};
// GoogleTest finds this by argument type and shows the option words when a case fails, so it has
// to stay in the namespace of WavCase.
void PrintTo(const WavCase& c, std::ostream* os) { *os << test::quotedWords(c.wavArgs); }

// Adding the parameter interface to the plain fixture lets the parameterized test share run(),
// file() and soxi().
class WavMatchesRaw : public WavRun, public ::testing::WithParamInterface<WavCase> {};

TEST_P(WavMatchesRaw, HeaderFieldsAndSamplesAndSoxAgree) {
    const WavCase& c = GetParam();
    auto wavArgs = c.wavArgs;
    wavArgs.insert(wavArgs.end(), {"-v", "-o", "x.wav"});
    auto rawArgs = c.rawArgs;
    rawArgs.insert(rawArgs.end(), {"-o", "x.raw"});
    const RunResult wavRun = run(wavArgs);
    const RunResult rawRun = run(rawArgs);
    ASSERT_EQ(wavRun.status, 0) << wavRun.err;
    ASSERT_EQ(rawRun.status, 0) << rawRun.err;
    // An empty note is a check too: a form WAV can hold as asked must bring no remark.
    if (c.note.empty()) EXPECT_EQ(wavRun.err.find("WAV output"), std::string::npos) << wavRun.err;
    else EXPECT_NE(wavRun.err.find(c.note), std::string::npos) << wavRun.err;

    const auto bytes = file("x.wav");
    const auto raw = file("x.raw");
    std::string why;
    const auto w = parseWav(bytes, &why);
    ASSERT_TRUE(w) << why;
    EXPECT_EQ(w->formatTag, 1);
    EXPECT_EQ(w->channels, c.channels);
    EXPECT_EQ(w->rate, 22050u);
    EXPECT_EQ(w->bitsPerSample, c.bits);
    EXPECT_EQ(w->blockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(w->byteRate, 22050u * w->blockAlign);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header make 44.
    EXPECT_EQ(w->dataOffset, 44u);
    // The RIFF size leaves out its own field and the tag before it, 8 bytes together.
    EXPECT_EQ(w->riffSize, bytes.size() - 8);
    // Chunks are padded to an even length: 22051 data bytes would give a file of 44 + 22051 + 1 =
    // 22096, while the data size stays 22051.
    EXPECT_EQ(bytes.size(), 44 + raw.size() + (raw.size() & 1));
    // Guards against two nearly empty outputs that agree. The smallest form, 8-bit mono, takes
    // 22050 bytes for one second.
    ASSERT_GT(raw.size(), 20000u);
    EXPECT_EQ(w->dataSize, raw.size());
    EXPECT_TRUE(w->data == raw) << "the samples differ from the raw output";

    EXPECT_EQ(soxi("-r", "x.wav"), "22050\n");
    EXPECT_EQ(soxi("-c", "x.wav"), std::to_string(c.channels) + "\n");
    EXPECT_EQ(soxi("-b", "x.wav"), std::to_string(c.bits) + "\n");
    // soxi counts samples per channel, so 16-bit stereo divides the bytes by 4.
    EXPECT_EQ(soxi("-s", "x.wav"), std::to_string(raw.size() / w->blockAlign) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WavMatchesRaw,
    ::testing::Values(WavCase{{"-b", "16", "-m"}, {"-b", "16", "-m"}, 1, 16, ""},
                      WavCase{{"-b", "16", "--stereo"}, {"-b", "16", "--stereo"}, 2, 16, ""},
                      WavCase{{"-b", "8", "-m", "-u"}, {"-b", "8", "-m", "-u"}, 1, 8, ""},
                      WavCase{{"-b", "8", "--stereo", "-u"}, {"-b", "8", "--stereo", "-u"}, 2, 8, ""},
                      // What WAV cannot hold is replaced before the output opens.
                      WavCase{{"-b", "8", "-m"}, {"-b", "8", "-m", "-u"}, 1, 8, "8-bit samples are written unsigned"},
                      WavCase{{"-b", "16", "--stereo", "-u"}, {"-b", "16", "--stereo"}, 2, 16,
                              "16-bit samples are written signed"},
                      WavCase{{"-B", "-m"}, {"-B", "-m"}, 1, 16, "16-bit samples are written little-endian"}));

TEST_F(WavRun, RawOutputKeepsNoHeaderForOtherNamesAndStandardOutput) {
    ASSERT_EQ(run({"-o", "song.raw"}).status, 0);
    ASSERT_EQ(run({"-o", "song.wav.out"}).status, 0);
    const RunResult toStdout = run({"-o", "x.wav", "-c"});   // -c given last: standard output
    ASSERT_EQ(toStdout.status, 0);
    const auto raw = file("song.raw");
    ASSERT_GT(raw.size(), 44u);
    // Only a name that ends in .wav gets the header; .wav in the middle leaves the output raw.
    EXPECT_TRUE(file("song.wav.out") == raw);
    EXPECT_TRUE(std::vector<std::uint8_t>(toStdout.out.begin(), toStdout.out.end()) == raw);
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
}

// Waits until the file holds at least `bytes` bytes.
bool growsTo(const fs::path& path, std::uintmax_t bytes) {
    for (int i = 0; i < 750; ++i) {   // up to 15 s on a busy machine
        std::error_code ec;
        // On an error file_size returns the largest value, which would pass the size test, so a
        // file not made yet is told apart by ec.
        if (fs::file_size(path, ec) >= bytes && !ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct Interruption {
    const char* name;
    int signal;        // 0: the quit key
    int status;
};
void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

// Not built on WavRun, whose run() sets a time limit and returns only after the program has ended.
class WavInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(WavInterrupted, TheFileStaysValid) {
    const Interruption& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "loop.wav";
    // Looped, so only the key or the signal ends it.
    PtyPlayer player({"-o", path.string(), "-l", "-f", "8000", "-b", "8", "-m", kDemo});
    // Ensures the end comes in the middle of the samples, well past the 44 header bytes.
    ASSERT_TRUE(growsTo(path, 20000));
    if (c.signal) player.signal(c.signal);
    else player.type("q");
    // The file is read only after the player has exited, so nothing is still writing to it.
    EXPECT_EQ(player.wait(), c.status) << player.screen();

    const auto bytes = readFile(path);
    std::string why;
    const auto w = parseWav(bytes, &why);
    ASSERT_TRUE(w) << why;
    EXPECT_EQ(w->riffSize, bytes.size() - 8);
    // The length depends on when the run was stopped, so the sizes are checked against each other:
    // 20001 data bytes need 20002 after the header.
    EXPECT_EQ(w->dataSize + (w->dataSize & 1), bytes.size() - 44);
    const RunResult frames = runProgram("/usr/bin/env", {"env", "soxi", "-s", path.string()});
    // In 8-bit mono one byte is one sample, so the data size is also the count soxi prints.
    EXPECT_EQ(frames.out, std::to_string(w->dataSize) + "\n") << frames.err;
}

// GoogleTest needs the generated names to be unique and free of spaces and punctuation, which
// holds for new entries as well.
INSTANTIATE_TEST_SUITE_P(Ends, WavInterrupted,
                         ::testing::Values(Interruption{"QuitKey", 0, 0}, Interruption{"Term", SIGTERM, 254},
                                           Interruption{"Int", SIGINT, 254}),
                         test::NameField{});

}  // namespace
}  // namespace trv::test
