/*
 * Runs the registered output drivers through DriverLayer against real files and descriptors. Each
 * test fills a fresh layer with registerDrivers; those that render then call openDriver,
 * openVoices, mixAndWrite once per tick and closeDriver, in that order. openDriver reports back
 * through the Options it was given, which is where the description and the default file name are
 * read. Expected sizes are ticks times 882 frames (44100 Hz at tempo 125) times the bytes of a
 * frame.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivers/drivers.h"
#include "mixer/driver_layer.h"
#include "support/temp_dir.h"

namespace trv {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

std::vector<char> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators take the bytes unformatted, so none is skipped as whitespace; a file
    // that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RegisteredDrivers, FileThenDartWithTheirDescriptionsAndHelp) {
    DriverLayer layer;
    registerDrivers(layer);
    ASSERT_EQ(layer.drivers().size(), 2u);
    EXPECT_EQ(layer.firstDriver()->name, "file");
    EXPECT_EQ(layer.firstDriver()->description, "file");
    EXPECT_TRUE(layer.firstDriver()->help.empty());
    const DriverDescriptor& dart = *layer.drivers()[1];
    EXPECT_EQ(dart.name, "dart");
    EXPECT_EQ(dart.description, "Sound card through ALSA");
    EXPECT_EQ(dart.help, (std::vector<std::string>{"sharing={Y,N}", "Device Sharing    (default is N)",
                                                   "device=val", "Sound card number (default is 0, the system default)",
                                                   "buffer=val", "Audio buffer size (default is 16)"}));
}

TEST(RegisteredDrivers, ProbingNeverPicksTheFileDriver) {
    // ALSA with a configuration that names no device: the sound card
    // driver cannot open, whatever the machine has.
    TempDir dir;
    const test::ScopedEnv alsa("ALSA_CONFIG_PATH", dir.write("asound.conf", {}));
    DriverLayer layer;
    registerDrivers(layer);
    Options options;
    // With no driver named the layer probes, and NoneFound shows that it passes over the file
    // driver although that one is registered. Once dart is named, its failure to open comes back
    // as DeviceFailure instead.
    EXPECT_EQ(layer.openDriver(&options), drv::NoneFound);
    options.driver = "dart";
    EXPECT_EQ(layer.openDriver(&options), drv::DeviceFailure);
}

TEST(FileDriver, WritesEveryTickRawToTheNamedFile) {
    TempDir dir;
    const fs::path out = dir.path() / "out.raw";
    DriverLayer layer;
    registerDrivers(layer);
    Options options;
    options.driver = "file";
    options.outputFile = out.string();
    options.outputFormat = 0;
    ASSERT_EQ(layer.openDriver(&options), 0);
    EXPECT_EQ(options.driverDescription, "file: " + out.string());
    ASSERT_EQ(layer.openVoices(4), 0);
    for (int i = 0; i < 3; ++i) layer.mixAndWrite();
    layer.closeDriver();
    const auto bytes = readAll(out);
    // Format 0 is signed 16-bit stereo here: 882 frames of 4 bytes make the 3528 bytes of a tick.
    // The voices are given nothing to play, so the bytes are all zero.
    EXPECT_EQ(bytes.size(), 3u * 3528u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
}

std::size_t openDescriptors() {
    // Listing the directory opens a descriptor that is counted too; it adds the same one to both
    // readings, so comparing them still works.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST(FileDriver, ALayerDroppedWithoutClosingGivesTheFileBack) {
    TempDir dir;
    const std::size_t before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        DriverLayer layer;
        registerDrivers(layer);
        Options options;
        options.driver = "file";
        options.outputFile = (dir.path() / "out.raw").string();
        // There is no closeDriver: the layer's destructor at the end of each round has to release
        // the descriptor.
        ASSERT_EQ(layer.openDriver(&options), 0);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileDriver, DefaultsToTrvOutInTheCurrentDirectoryReplacingIt) {
    TempDir dir;
    const fs::path old = fs::current_path();
    // The default name is relative, so the whole process moves into the temporary directory and
    // back.
    fs::current_path(dir.path());
    { std::ofstream(dir.path() / "trv.out") << std::string(100000, 'x'); }
    DriverLayer layer;
    registerDrivers(layer);
    Options options;
    options.driver = "file";
    ASSERT_EQ(layer.openDriver(&options), 0);
    EXPECT_EQ(options.outputFile, "trv.out");
    EXPECT_EQ(options.driverDescription, "file: trv.out");
    layer.openVoices(1);
    layer.mixAndWrite();   // mono 16-bit: 882 frames of 2 bytes
    layer.closeDriver();
    fs::current_path(old);
    // A size of 1764 where 100000 bytes stood shows that opening truncated the old file.
    EXPECT_EQ(fs::file_size(dir.path() / "trv.out"), 1764u);
}

TEST(FileDriver, AFileThatCannotBeCreatedFailsTheOpen) {
    TempDir dir;
    DriverLayer layer;
    registerDrivers(layer);
    Options options;
    options.driver = "file";
    options.outputFile = (dir.path() / "missing" / "out.raw").string();
    EXPECT_EQ(layer.openDriver(&options), drv::DeviceFailure);
    EXPECT_EQ(layer.selected(), nullptr);
}

TEST(FileDriver, DashWritesToStandardOutput) {
    TempDir dir;
    const fs::path out = dir.path() / "stdout.raw";
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    {
        DriverLayer layer;
        registerDrivers(layer);
        Options options;
        options.outputFile = "-";
        options.driver = "file";
        options.resolution = 8;
        // EXPECT rather than ASSERT: a failed ASSERT would return at once and skip the dup2 that
        // restores standard output.
        EXPECT_EQ(layer.openDriver(&options), 0);
        EXPECT_EQ(options.driverDescription, "Output to stdout");
        layer.openVoices(1);
        layer.mixAndWrite();
        layer.mixAndWrite();
        layer.closeDriver();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(fs::file_size(out), 2u * 882u);
}

}  // namespace
}  // namespace trv
