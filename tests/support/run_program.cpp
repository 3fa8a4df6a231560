/*
 * Starts a child with its standard streams on pipes, feeds and empties those pipes from one poll
 * loop, then reaps the child and turns its wait status into a number. The loop has to finish
 * before the wait, because a child blocked on a full output pipe would never exit. runTrv goes
 * through runProgram with a fixed program, and writeText puts files in place for such runs.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace trv::test {
namespace {

// Takes over the three descriptors and closes each of them; -1 marks one as done. Returns once
// both output streams have ended, even if input is left over.
void drain(int outFd, int errFd, int inFd, const std::string& input, RunResult& result) {
    std::size_t written = 0;
    if (input.empty() && inFd >= 0) { close(inFd); inFd = -1; }
    char buffer[65536];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // Closing after the last byte gives the child its end of input; a failed write
                // means no more can be delivered.
                if (w <= 0 || written == input.size()) { close(inFd); inFd = -1; }
                continue;
            }
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == outFd ? result.out : result.err;
            if (r > 0) { sink.append(buffer, static_cast<std::size_t>(r)); continue; }
            // Zero is end of file and a negative result an error; either one retires the stream.
            close(fds[i].fd);
            (fds[i].fd == outFd ? outFd : errFd) = -1;
        }
    }
    if (inFd >= 0) close(inFd);
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunSetup& setup) {
    int out[2], err[2], in[2];
    if (pipe(out) || pipe(err) || pipe(in)) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The dup2 copies stay open. A leftover in[1] here would keep the child's own standard
        // input from reaching end of file.
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) close(fd);
        if (!setup.workDir.empty() && chdir(setup.workDir.c_str()) != 0) _exit(127);
        for (const auto& [k, v] : setup.env) setenv(k.c_str(), v.c_str(), 1);
        for (const auto& k : setup.unsetEnv) unsetenv(k.c_str());
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent holds these write ends, its reads would never see end of file.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    // A child that exits without reading its input would otherwise kill this process on write. The
    // setting stays in force after the call.
    signal(SIGPIPE, SIG_IGN);
    RunResult result;
    drain(out[0], err[0], in[1], setup.input, result);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 137; a failed chdir or execv shows up as 127.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult runTrv(const std::vector<std::string>& args, const RunSetup& setup) {
    std::vector<std::string> full{"trv"};
    full.insert(full.end(), args.begin(), args.end());
    return runProgram(TRV_BINARY, full, setup);
}

std::string writeText(const TempDir& dir, const std::string& relative, const std::string& text) {
    const std::filesystem::path full = dir.path() / relative;
    std::filesystem::create_directories(full.parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the path is returned.
    std::ofstream(full, std::ios::binary) << text;
    return full.string();
}

}  // namespace trv::test
