// The load report of a Protracker module through trv --load-only: the
// instrument table waits for the second verbosity level, and without -v
// nothing is printed.
#include <gtest/gtest.h>

#include "support/corpus.h"
#include "support/run_program.h"

namespace trv::test {
namespace {

RunResult loadOnly(const TempDir& home, const std::vector<std::string>& args) {
    RunSetup setup;
    setup.workDir = home.path().string();
    setup.env["HOME"] = home.path().string();
    return runTrv(args, setup);
}

TEST(ModLoadReport, InstrumentTableAtTheSecondLevel) {
    const auto files = corpusModules(".mod");
    ASSERT_FALSE(files.empty()) << "no corpus at " << TRV_CORPUS_DIR;
    TempDir home;
    const RunResult r = loadOnly(home, {"--load-only", "-vv", files.front().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("     Instrument name        Len  LBeg LEnd L Vol Fin\n[ 0] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Period mode    : Amiga\n"), std::string::npos) << r.err;

    const RunResult quiet = loadOnly(home, {"--load-only", files.front().string()});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace trv::test
