// The WAV container of the file driver: names, the sample forms WAV holds,
// the header written at open and the sizes put in when the output ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "drivers/drivers.h"
#include "drivers/wav_file.h"
#include "mixer/driver_layer.h"
#include "platform/signals.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wav_reader.h"

namespace trv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The name alone decides: its last extension must be .wav, compared without case. A bare ".wav"
// counts, while a missing dot ("xwav") or a further extension ("x.wav.raw") does not, and neither
// does "-", the name for standard output.
TEST(WavNames, OnlyADotWavEndingInAnyCaseMakesAWavFile) {
    struct Case {
        const char* name;
        bool wav;
    };
    for (const Case& c : {Case{"x.wav", true}, Case{"dir/SONG.WAV", true}, Case{"a.Wav", true}, Case{".wav", true},
                          Case{"x.wave", false}, Case{"x.wav.raw", false}, Case{"wav", false}, Case{"xwav", false},
                          Case{"-", false}, Case{"", false}})
        EXPECT_EQ(wav::isWavName(c.name), c.wav) << c.name;
}

TEST(WavFormat, FormsWavCannotHoldAreReplacedAndNamed) {
    struct Case {
        int resolution;
        int format;
        int fitted;
        std::size_t notes;
    };
    // WAV holds 8-bit PCM as unsigned and 16-bit PCM as signed little-endian. fitOutputFormat
    // rewrites outputFormat in place and returns one note per replaced property, so 16-bit
    // unsigned big-endian becomes 0 with two notes. Mono is kept, and resolution 0, mu-law, passes
    // through with its flags unchanged.
    const int u = outfmt::Unsigned, be = outfmt::BigEndian, mono = outfmt::Mono;
    for (const Case& c : {Case{8, 0, u, 1}, Case{8, u | mono, u | mono, 0}, Case{16, 0, 0, 0},
                          Case{16, u | mono, mono, 1}, Case{16, be, 0, 1}, Case{16, u | be, 0, 2},
                          Case{0, u | be | mono, u | be | mono, 0}}) {
        Options o;
        o.resolution = c.resolution;
        o.outputFormat = c.format;
        const auto notes = wav::fitOutputFormat(o);
        EXPECT_EQ(o.outputFormat, c.fitted) << c.resolution << " " << c.format;
        EXPECT_EQ(notes.size(), c.notes) << c.resolution << " " << c.format;
    }
}

TEST(WavFormat, MuLawHeaderHasTheExtensionSizeAndAFactChunk) {
    Options o;
    o.resolution = 0;
    o.outputFormat = 0;
    o.frequency = 8000;
    const wav::Layout l = wav::layoutFor(o);
    const auto h = wav::header(l, 3000);
    // 12 bytes of RIFF and WAVE, 26 of fmt chunk (8 of chunk head, 18 of body), 12 of fact chunk
    // and 8 of data chunk head make 58.
    ASSERT_EQ(h.size(), 58u);
    std::vector<std::uint8_t> file = h;
    file.resize(58 + 3000, 0xFF);
    const auto w = test::parseWav(file);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->formatTag, wav::kFormatMuLaw);
    EXPECT_EQ(w->fmtSize, 18u);
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->bitsPerSample, 8);
    EXPECT_EQ(w->blockAlign, 2);
    EXPECT_EQ(w->byteRate, 16000u);
    // The fact chunk counts frames, not bytes: 3000 bytes at one byte for each of two channels are
    // 1500.
    EXPECT_EQ(w->factFrames, 1500u);
    EXPECT_EQ(w->dataOffset, 58u);
    // The RIFF size leaves out the first 8 bytes of the file, so the header contributes 58 - 8 =
    // 50.
    EXPECT_EQ(w->riffSize, 50u + 3000u);
}

// A file holding a header with unknown sizes and `dataBytes` bytes after it.
int unfinishedFile(const fs::path& path, const wav::Layout& l, std::size_t dataBytes) {
    std::vector<std::uint8_t> bytes = wav::header(l, wav::kUnknownSize);
    for (std::size_t i = 0; i < dataBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    test::writeFile(path, bytes);
    // Opened for reading and writing and without truncation, because finishFile has to measure the
    // data already there and rewrite the sizes in the header. The caller closes the descriptor,
    // which is -1 if the open failed.
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

TEST(WavFinish, SizesFollowTheFileCuttingAPartialFrameAndPaddingAnOddChunk) {
    struct Case {
        int resolution;
        int format;
        std::size_t written;
        std::uint32_t data;      // declared
        std::uintmax_t fileSize; // after finishing
    };
    // A stereo 16-bit frame takes 4 bytes, so 43 written bytes are cut to 40 and the file ends at
    // 44 + 40 = 84. Five bytes of 8-bit mono are whole frames but an odd chunk: the pad byte
    // brings the file to 50 while the declared size stays 5.
    for (const Case& c : {Case{16, 0, 40, 40, 84},                  // stereo 16-bit: whole frames
                          Case{16, 0, 43, 40, 84},                  // a frame cut short is dropped
                          Case{8, outfmt::Unsigned | outfmt::Mono, 5, 5, 50},   // odd: pad byte
                          Case{8, outfmt::Unsigned, 0, 0, 44}}) {
        TempDir dir;
        Options o;
        o.resolution = c.resolution;
        o.outputFormat = c.format;
        const wav::Layout l = wav::layoutFor(o);
        const fs::path path = dir / "x.wav";
        const int fd = unfinishedFile(path, l, c.written);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(wav::finishFile(fd, l));
        ::close(fd);
        EXPECT_EQ(fs::file_size(path), c.fileSize) << c.written;
        const auto w = test::parseWav(test::readFile(path));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->dataSize, c.data);
        // The pad byte counts in the RIFF size though not in the data size: 42 against 5 in the
        // odd case.
        EXPECT_EQ(w->riffSize, c.fileSize - 8);
    }
}

TEST(WavFinish, APipeKeepsTheUnknownSizes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Options o;
    wav::WavOutput out(fds[1], wav::layoutFor(o));
    ASSERT_TRUE(out.start());
    // A pipe cannot seek back to the header, so finish has to succeed in leaving the sizes as
    // start wrote them.
    out.finish();
    std::vector<std::uint8_t> bytes(44);
    ASSERT_EQ(::read(fds[0], bytes.data(), bytes.size()), 44);
    ::close(fds[0]);
    ::close(fds[1]);
    const auto w = test::parseWav(bytes);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->riffSize, wav::kUnknownSize);
    EXPECT_EQ(w->dataSize, wav::kUnknownSize);
}

TEST(WavFinish, TheFatalSignalHandlerFinishesTheFileUntilItIsClosed) {
    TempDir dir;
    Options o;
    o.outputFormat = 0;
    const wav::Layout l = wav::layoutFor(o);
    const fs::path path = dir / "x.wav";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
        wav::WavOutput out(fd, l);
        ASSERT_TRUE(out.start());
        // start puts the output in the process-wide slot that the signal handler runs, and finish
        // empties it again. The slot must be empty before the descriptor is closed, or a late
        // signal would work on a closed or reused one.
        EXPECT_EQ(platform::signalState().cleanup.load(), &out);
        const std::vector<std::uint8_t> pcm(400, 0x11);
        ASSERT_EQ(::write(fd, pcm.data(), pcm.size()), 400);
        // What the handler does when a signal arrives mid-run.
        platform::signalState().cleanup.load()->runBeforeFatalExit();
        auto w = test::parseWav(test::readFile(path));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->dataSize, 400u);
        out.finish();
        EXPECT_EQ(platform::signalState().cleanup.load(), nullptr);
    }
    ::close(fd);
}

// The driver layer writing `ticks` ticks into `name` under `dir`.
fs::path renderTicks(const TempDir& dir, const std::string& name, Options& o, int ticks, bool close = true) {
    const fs::path path = dir / name;
    DriverLayer layer;
    registerDrivers(layer);
    o.driver = "file";
    o.outputFile = path.string();
    EXPECT_EQ(layer.openDriver(&o), 0);
    EXPECT_EQ(layer.openVoices(4), 0);
    for (int i = 0; i < ticks; ++i) layer.mixAndWrite();
    // When close is false the layer's destructor ends the output on return, so the caller can read
    // the file back either way.
    if (close) layer.closeDriver();
    return path;
}

TEST(FileDriverWav, HeaderAtOpenAndSizesAtCloseForEachForm) {
    struct Case {
        int resolution;
        int format;
        int rate;
        std::uint16_t channels, bits;
    };
    for (const Case& c : {Case{16, 0, 44100, 2, 16}, Case{16, outfmt::Mono, 22050, 1, 16},
                          Case{8, 0, 8000, 2, 8}, Case{8, outfmt::Mono, 22050, 1, 8}}) {
        TempDir dir;
        Options o;
        o.resolution = c.resolution;
        o.outputFormat = c.format;
        o.frequency = c.rate;
        const fs::path path = renderTicks(dir, "x.wav", o, 3);
        const auto bytes = test::readFile(path);
        std::string why;
        const auto w = test::parseWav(bytes, &why);
        ASSERT_TRUE(w) << why;
        EXPECT_EQ(w->formatTag, wav::kFormatPcm);
        EXPECT_EQ(w->channels, c.channels);
        EXPECT_EQ(w->rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(w->bitsPerSample, c.bits);
        EXPECT_EQ(w->blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(w->byteRate, w->rate * w->blockAlign);
        EXPECT_EQ(w->dataOffset, 44u);
        // Three ticks of rate / 50 frames (tempo 125); 8-bit mono at 22050 Hz
        // gives an odd data chunk, followed by a pad byte.
        const std::uint32_t frames = 3 * static_cast<std::uint32_t>(c.rate / 50);
        // At 22050 Hz a tick is 441 frames, so three ticks of 8-bit mono make 1323 data bytes;
        // with header and pad byte the file has 1368 and the RIFF size is 1360.
        EXPECT_EQ(w->dataSize, frames * w->blockAlign);
        EXPECT_EQ(w->riffSize, bytes.size() - 8);
        // Silence is the middle value of the form: 0x80 for unsigned bytes.
        const std::uint8_t quiet = c.bits == 8 ? 0x80 : 0;
        // The 8-bit cases do not set the Unsigned flag, so finding 0x80 also shows that opening a
        // .wav name fitted the format before mixing.
        EXPECT_EQ(std::count(w->data.begin(), w->data.end(), quiet), static_cast<long>(w->data.size()));
    }
}

TEST(FileDriverWav, ALayerDroppedWithoutClosingStillFinishesTheFile) {
    TempDir dir;
    Options o;
    const fs::path path = renderTicks(dir, "X.WAV", o, 2, false);
    const auto w = test::parseWav(test::readFile(path));
    ASSERT_TRUE(w);
    // Default options render mono 16-bit: two ticks of 882 frames at 2 bytes. A correct size here,
    // under an upper-case name, means the destructor filled in the header.
    EXPECT_EQ(w->dataSize, 2u * 882u * 2u);
}

TEST(FileDriverWav, MuLawOutputReadsBackThroughSox) {
    TempDir dir;
    Options o;
    o.resolution = 0;
    o.outputFormat = outfmt::Mono;
    o.frequency = 8000;
    const fs::path path = renderTicks(dir, "ulaw.wav", o, 5);
    // env looks soxi up on the PATH. Its -e option prints the encoding, which checks the header
    // with a reader independent of parseWav.
    const auto r = test::runProgram("/usr/bin/env", {"env", "soxi", "-e", path.string()});
    ASSERT_EQ(r.status, 0) << r.err << " (sox is installed by scripts/deps)";
    EXPECT_EQ(r.out, "u-law\n");
    const auto frames = test::runProgram("/usr/bin/env", {"env", "soxi", "-s", path.string()});
    // At 8000 Hz a tick is 160 frames, so five ticks give 800.
    EXPECT_EQ(frames.out, "800\n");
}

}  // namespace
}  // namespace trv
