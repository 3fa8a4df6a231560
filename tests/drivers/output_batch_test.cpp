// The file driver's write batching: where it gathers, that every byte still
// arrives in order, and what a fatal signal leaves in the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <vector>

#include "drivers/output_batch.h"
#include "drivers/wav_file.h"
#include "platform/signals.h"
#include "support/temp_dir.h"
#include "support/wav_reader.h"

namespace trv {
namespace {

using test::TempDir;

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
    return bytes;
}

off_t fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

int openFile(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

TEST(OutputBatch, AFileGetsEveryTickInOrderInLargeWrites) {
    TempDir dir;
    const auto path = dir / "out.raw";
    const int fd = openFile(path);
    ASSERT_GE(fd, 0);
    // Ticks of an odd size, so batches end in the middle of one.
    const std::vector<std::uint8_t> tick = pattern(3527);
    std::vector<std::uint8_t> expected;
    {
        OutputBatch batch(fd);
        EXPECT_TRUE(batch.gathering());
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(batch.write(tick.data(), tick.size()));
            expected.insert(expected.end(), tick.begin(), tick.end());
            // Nothing reaches the file before a whole batch is gathered.
            EXPECT_EQ(fileSize(fd) % static_cast<off_t>(OutputBatch::kCapacity), 0);
        }
    }
    ::close(fd);
    EXPECT_EQ(test::readFile(path), expected);
}

TEST(OutputBatch, APipeGetsEachTickAsItIsMade) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::vector<std::uint8_t> tick = pattern(100);
    {
        OutputBatch batch(fds[1]);
        EXPECT_FALSE(batch.gathering());
        ASSERT_TRUE(batch.write(tick.data(), tick.size()));
        std::vector<std::uint8_t> got(tick.size());
        ASSERT_EQ(::read(fds[0], got.data(), got.size()), static_cast<ssize_t>(got.size()));
        EXPECT_EQ(got, tick);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(OutputBatch, AFatalSignalWritesWhatIsGatheredThenSizesTheWavFile) {
    TempDir dir;
    const auto path = dir / "x.wav";
    const int fd = openFile(path);
    ASSERT_GE(fd, 0);
    Options o;
    o.outputFormat = 0;
    {
        wav::WavOutput wav(fd, wav::layoutFor(o));
        ASSERT_TRUE(wav.start());
        OutputBatch batch(fd);
        EXPECT_EQ(platform::signalState().cleanup.load(), &batch);
        const std::vector<std::uint8_t> tick = pattern(1000);
        ASSERT_TRUE(batch.write(tick.data(), tick.size()));
        // What the handler does when a signal arrives mid-run.
        platform::signalState().cleanup.load()->runBeforeFatalExit();
        auto w = test::parseWav(test::readFile(path));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->dataSize, 1000u);
        batch.finish();
        EXPECT_EQ(platform::signalState().cleanup.load(), &wav);
    }
    EXPECT_EQ(platform::signalState().cleanup.load(), nullptr);
    ::close(fd);
}

}  // namespace
}  // namespace trv
