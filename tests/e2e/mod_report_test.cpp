// Every Protracker module of the corpus loads with trv --load-only and
// prints its load report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_program.h"

namespace trv::test {
namespace {

std::vector<std::string> corpusMods() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(TRV_CORPUS_DIR, ec))
        if (e.path().extension() == ".mod") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

RunResult loadOnly(const TempDir& home, const std::vector<std::string>& args) {
    RunSetup setup;
    setup.workDir = home.path().string();
    setup.env["HOME"] = home.path().string();
    return runTrv(args, setup);
}

TEST(ModLoadReport, EveryCorpusModule) {
    const auto files = corpusMods();
    ASSERT_FALSE(files.empty()) << "no corpus at " << TRV_CORPUS_DIR;
    TempDir home;
    for (const auto& file : files) {
        const RunResult r = loadOnly(home, {"--load-only", "-v", file});
        EXPECT_EQ(r.status, 0) << file << "\n" << r.err;
        EXPECT_EQ(r.out, "") << file;
        for (const char* line : {"Module title   : ", "Module type    : M.K. (4 channel MOD)\n", "Tracker name   : ",
                                 "Module length  : ", "Stored patterns: ", "Stored samples : 31 ",
                                 "Channels       : 4 [ 0 f f 0 ]\n", "Estimated time : "})
            EXPECT_NE(r.err.find(line), std::string::npos) << file << " lacks " << line << "\n" << r.err;
        EXPECT_EQ(r.err.find("Instrument name"), std::string::npos) << file;
    }
}

TEST(ModLoadReport, InstrumentTableAtTheSecondLevel) {
    const auto files = corpusMods();
    ASSERT_FALSE(files.empty());
    TempDir home;
    const RunResult r = loadOnly(home, {"--load-only", "-vv", files.front()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("     Instrument name        Len  LBeg LEnd L Vol Fin\n[ 0] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Period mode    : Amiga\n"), std::string::npos) << r.err;

    const RunResult quiet = loadOnly(home, {"--load-only", files.front()});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace trv::test
