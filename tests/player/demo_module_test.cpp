// The demo song shipped in examples/: the committed file is what the
// composer in tests/support makes, and it loads and plays as a MOD.
// Run with TRV_WRITE_DEMO=1 to write the file again after changing the song.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "formats/formats.h"
#include "support/demo_module.h"
#include "support/load_sequence_harness.h"

namespace trv {
namespace {

const char* kDemoPath = TRV_SOURCE_DIR "/examples/tarvelo-demo.mod";

TEST(DemoModule, CommittedFileMatchesTheComposer) {
    const std::vector<std::uint8_t> bytes = test::composeDemoModule();
    if (std::getenv("TRV_WRITE_DEMO")) {
        std::ofstream out(kDemoPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(kDemoPath, std::ios::binary);
    ASSERT_TRUE(in) << kDemoPath;
    const std::vector<std::uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, bytes) << "run the test with TRV_WRITE_DEMO=1 to update " << kDemoPath;
}

TEST(DemoModule, LoadsAsAProtrackerSongOfHalfAMinute) {
    test::LoadSequenceHarness h(loadMod);
    const int ms = h.loadPath(kDemoPath);
    EXPECT_GE(ms, 20000);
    EXPECT_LE(ms, 40000);
    EXPECT_EQ(h.module.header.channelCount, 4);
    EXPECT_EQ(h.module.header.songLength, 4);
}

}  // namespace
}  // namespace trv
