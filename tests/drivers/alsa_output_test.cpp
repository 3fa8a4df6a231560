// trv on the sound card through the real ALSA library, pointed by a private
// configuration at a `file` plugin over the `null` device: what reaches
// the device is captured in a file, and no sound card is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_module.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trv {
namespace {

namespace fs = std::filesystem;
using test::RunSetup;
using test::TempDir;

constexpr char kHint[] =
    "trv: no sound device could be opened; -o FILE writes the PCM to a file, -c to standard output\n";

struct Scratch {
    TempDir dir;
    std::string module = dir.write("demo.mod", test::composeDemoModule());
    fs::path captured = dir / "captured.raw";

    // A run with an empty HOME and ALSA's configuration from `alsaConfig`.
    RunSetup setup(const std::string& alsaConfig) const {
        RunSetup s;
        s.workDir = dir.path().string();
        s.env["HOME"] = dir.path().string();
        s.env["ALSA_CONFIG_PATH"] = test::writeText(dir, "asound.conf", alsaConfig);
        return s;
    }
    std::string captureConfig() const {
        return "pcm.!default {\n"
               "    type file\n"
               "    slave.pcm { type null }\n"
               "    file \"" + captured.string() + "\"\n"
               "    format \"raw\"\n"
               "}\n";
    }
};

TEST(AlsaOutput, WithoutADriverNamedTrvPlaysOnTheSoundCard) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t buffer;
        std::uint8_t silence;
    };
    const Case cases[] = {
        {"defaults", {}, 16384, 0},
        {"8 KB buffers, stereo", {"-D", "buffer=8", "--stereo"}, 8192, 0},
        {"8-bit unsigned at 22050 Hz", {"-b", "8", "-u", "-f", "22050"}, 16384, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        std::vector<std::string> args = c.options;
        args.push_back(s.module);
        const auto played = test::runTrv(args, s.setup(s.captureConfig()));
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(played.err, "");

        args = c.options;
        const fs::path file = s.dir / "file.raw";
        args.insert(args.end(), {"-o", file.string(), s.module});
        ASSERT_EQ(test::runTrv(args, s.setup("")).status, 0);

        const std::vector<std::uint8_t> device = test::readFile(s.captured);
        const std::vector<std::uint8_t> reference = test::readFile(file);
        ASSERT_GE(device.size(), 2 * c.buffer);
        // Two silent buffers first.
        const auto silent = std::count(device.begin(), device.begin() + static_cast<std::ptrdiff_t>(2 * c.buffer),
                                       c.silence);
        EXPECT_EQ(static_cast<std::size_t>(silent), 2 * c.buffer);
        // Then exactly what the file driver wrote: the run ended by itself,
        // so the device played the last buffers out, the last note included.
        const std::vector<std::uint8_t> music(device.begin() + static_cast<std::ptrdiff_t>(2 * c.buffer), device.end());
        EXPECT_EQ(music.size(), reference.size());
        EXPECT_TRUE(music == reference);
    }
}

TEST(AlsaOutput, WithoutASoundDeviceTheMessageSaysHowToGetPcm) {
    Scratch s;
    // A configuration that defines no device at all: the device and ALSA's
    // reason, then how to get the PCM anyway.
    const auto probed = test::runTrv({s.module}, s.setup(""));
    EXPECT_EQ(probed.status, 253);
    EXPECT_EQ(probed.err, std::string("trv: sound device default: No such file or directory\n"
                                      "trv: driver not specified\n") + kHint);
    EXPECT_FALSE(fs::exists(s.captured));

    // Naming the driver gets the device failure, and the hint too.
    const auto named = test::runTrv({"-d", "dart", s.module}, s.setup(""));
    EXPECT_EQ(named.status, 255);
    EXPECT_EQ(named.err, std::string("trv: sound device default: No such file or directory\n"
                                     "trv: can't initialize driver\n") + kHint);

    // A sound card that does not exist.
    const auto missingCard = test::runTrv({"-D", "device=7", s.module}, s.setup(s.captureConfig()));
    EXPECT_EQ(missingCard.status, 253);
    EXPECT_NE(missingCard.err.find("trv: sound device plughw:6: "), std::string::npos) << missingCard.err;
    EXPECT_NE(missingCard.err.find(std::string("trv: driver not specified\n") + kHint), std::string::npos);
}

}  // namespace
}  // namespace trv
