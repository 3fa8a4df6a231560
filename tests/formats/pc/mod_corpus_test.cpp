// Every Protracker module of the shared corpus loads through the load
// sequence and reports what it found.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/formats.h"
#include "support/load_sequence_harness.h"

namespace trv {
namespace {

// Gathers the .mod files directly under TRV_CORPUS_DIR, runs each one through loadMod, then checks
// the header, the orders and the text printed on stderr. A directory that can't be opened gives an
// empty list, and the test then skips instead of failing. Sorting keeps the order of the run
// stable, since directory iteration promises none.
std::vector<std::filesystem::path> corpusMods() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(TRV_CORPUS_DIR, ec))
        if (e.path().extension() == ".mod") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ModCorpus, EveryModuleLoads) {
    const auto files = corpusMods();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << TRV_CORPUS_DIR;
    for (const auto& path : files) {
        test::LoadSequenceHarness h(loadMod);
        h.options.verbosity = 2;
        // The capture must span just the load and end before the first ASSERT, which would
        // otherwise leave the function with stderr still redirected.
        testing::internal::CaptureStderr();
        const int result = h.loadPath(path.string());
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_GE(result, 0) << path;
        const ModuleHeader& hd = h.module.header;
        EXPECT_EQ(hd.channelCount, 4) << path;
        EXPECT_GT(hd.songLength, 0) << path;
        EXPECT_EQ(hd.trackCount, hd.patternCount * hd.channelCount) << path;
        for (int i = 0; i < hd.songLength; ++i) EXPECT_LT(h.module.orders[static_cast<std::size_t>(i)], hd.patternCount) << path;
        for (const char* line : {"Module type    : M.K. (4 channel MOD)\n", "Tracker name   : ", "Module length  : ",
                                 "     Instrument name        Len  LBeg LEnd L Vol Fin\n", "Stored patterns: ",
                                 "Stored samples : 31 ", "Channels       : 4 [ 0 f f 0 ]\n"})
            EXPECT_NE(report.find(line), std::string::npos) << path << " lacks " << line;
    }
}

}  // namespace
}  // namespace trv
