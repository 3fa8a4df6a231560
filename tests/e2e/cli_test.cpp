// The trv program run as a user runs it: exit statuses and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

#include "support/run_program.h"

namespace trv::test {
namespace {

// Every run gets an empty HOME and working directory, so no configuration
// file of the machine leaks in.
class Cli : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& args) {
        RunSetup setup;
        setup.workDir = dir.path().string();
        setup.env["HOME"] = dir.path().string();
        setup.unsetEnv = {"POSIXLY_CORRECT"};
        return runTrv(args, setup);
    }
    TempDir dir;
};

struct EarlyEnd {
    std::vector<std::string> args;
    int status;
    std::string out;     // expected standard output (exact), or
    std::string outHas;  // a part of it
    std::string err;     // expected standard error (exact; "*" means any)
};

void PrintTo(const EarlyEnd& c, std::ostream* os) {
    *os << "trv";
    for (const auto& arg : c.args) *os << ' ' << arg;
}

// "--rev x.mod" -> "rev_x_mod": the arguments in a test name.
std::string argumentsName(const std::vector<std::string>& args) {
    std::string name;
    for (const auto& arg : args) {
        if (!name.empty()) name += '_';
        for (char c : arg.substr(std::min(arg.find_first_not_of('-'), arg.size())))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name.empty() ? "no_arguments" : name;
}

class EarlyEnds : public Cli, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(EarlyEnds, StatusAndMessages) {
    const auto& c = GetParam();
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.outHas.empty()) EXPECT_EQ(r.out, c.out);
    else EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    if (c.err != "*") EXPECT_EQ(r.err, c.err);
    else EXPECT_FALSE(r.err.empty());
}

const std::string kNoModules = "trv: no modules to play\nUse `trv --help' for more information.\n";
const std::string kVersion = std::string("Tarvelo ") + TRV_VERSION_TEXT + "\n";

INSTANTIATE_TEST_SUITE_P(
    Table, EarlyEnds,
    ::testing::Values(EarlyEnd{{}, 255, "", "", kNoModules},
                      EarlyEnd{{"-v", "-l"}, 255, "", "", kNoModules},
                      EarlyEnd{{"--norc"}, 255, "", "", kNoModules},
                      EarlyEnd{{"--version"}, 0, kVersion, "", ""},
                      EarlyEnd{{"-V", "missing.mod"}, 0, kVersion, "", ""},
                      EarlyEnd{{"-h"}, 0, "", "[47 known formats]\n", ""},
                      EarlyEnd{{"--help"}, 0, "", "   file (file), dart (", ""},
                      EarlyEnd{{"-f", "22050", "-h"}, 0, "", "(default 22050 Hz)", ""},
                      EarlyEnd{{"--rev", "x.mod"}, 255, "", "", "*"},
                      EarlyEnd{{"-x", "x.mod"}, 255, "", "", "*"},
                      EarlyEnd{{"x.mod", "-f"}, 255, "", "", "*"}),
    [](const auto& info) { return argumentsName(info.param.args); });

}  // namespace
}  // namespace trv::test
