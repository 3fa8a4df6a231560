#pragma once
// Runs a program (normally the trv binary) as a child process and collects
// what it printed and how it ended.

#include <map>
#include <string>
#include <vector>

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

// A fresh directory under the temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file (making parent directories) and returns its full path.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
};

}  // namespace trv::test
