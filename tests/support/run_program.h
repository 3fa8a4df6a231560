#pragma once
// Runs a program (normally the trv binary) as a child process and collects
// what it printed and how it ended.

#include <map>
#include <string>
#include <vector>

#include "support/load_sequence_harness.h"

namespace trv::test {

struct RunResult {
    int status = -1;        // exit status 0..255, or 128 + signal number
    std::string out;
    std::string err;
};

struct RunSetup {
    std::string workDir;                        // empty: the current directory
    std::map<std::string, std::string> env;     // variables set (the rest is inherited)
    std::vector<std::string> unsetEnv;          // variables removed
    std::string input;                          // written to standard input, then closed
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunSetup& setup = {});
// runProgram with TRV_BINARY, invoked under the name "trv".
RunResult runTrv(const std::vector<std::string>& args, const RunSetup& setup = {});

// Writes a text file under dir (making parent directories); returns its path.
std::string writeText(const TempDir& dir, const std::string& relative, const std::string& text);

}  // namespace trv::test
