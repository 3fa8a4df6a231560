// --load-only prints the load report without needing a sound device.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace trv::test {
namespace {

// Runs one corpus module with --load-only and -v, expecting the report on standard error with no
// complaint about an unspecified driver, and nothing at all on standard output, where no sound
// data may appear.
TEST(LoadOnly, ReportsWithoutASoundDevice) {
    const RunResult r = runTrv({"--load-only", "-v", std::string(TRV_CORPUS_DIR) + "/black-box--ein1.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Channels       : 4 [ 0 f f 0 ]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Estimated time : 3min04s"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("driver not specified"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace trv::test
