/*
 * Forks trv with its input and error output on a pseudo-terminal and its standard output on a
 * pipe. Terminal text collects in screen_, and mark_ separates what settle() and waitFor() have
 * consumed from what is new. drain() and wait() empty the pipe while also reading the terminal, so
 * the child is not held up by either one being full. A successful wait() clears pid_, which tells
 * the destructor that no process is left to kill.
 */
#include "support/pty_player.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace trv::test {
namespace {

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

PtyPlayer::PtyPlayer(const std::vector<std::string>& args, bool throughShell) {
    termios initial{};
    cfmakeraw(&initial);
    // Line editing, echo and signal keys are switched back on as in an ordinary terminal, while
    // output stays raw, so newlines arrive unchanged.
    initial.c_lflag |= ICANON | ECHO | ISIG;
    if (openpty(&master_, &slave_, nullptr, &initial, nullptr) != 0) throw std::runtime_error("openpty");
    int pcm[2];
    if (pipe(pcm) != 0) throw std::runtime_error("pipe");
    fcntl(pcm[1], F_SETPIPE_SZ, 4096);
    // Keeps a write to a broken pipe from ending the test process. An ignored signal stays ignored
    // across exec, so the child restores the default before starting trv.
    std::signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A process must lead a session without a terminal before TIOCSCTTY can make the slave its
        // controlling terminal.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(pcm[1], 1);
        dup2(slave_, 2);
        // A read end left open in the child would keep the pipe alive after closePcm(), and trv
        // would never see it break.
        for (int fd : {master_, slave_, pcm[0], pcm[1]}) close(fd);
        if (chdir(dir_.path().c_str()) != 0) _exit(127);
        setenv("HOME", dir_.path().c_str(), 1);
        std::vector<std::string> full{"trv", "-c"};
        // The command after trv keeps the shell from replacing itself with it.
        if (throughShell) full = {"sh", "-c", "\"$0\" -c \"$@\"; exit $?", TRV_BINARY};
        full.insert(full.end(), args.begin(), args.end());
        // The pointers refer into the strings of full, which must not change from here on.
        std::vector<char*> argv;
        for (auto& a : full) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::signal(SIGPIPE, SIG_DFL);
        execv(throughShell ? "/bin/sh" : TRV_BINARY, argv.data());
        _exit(127);
    }
    // With the parent's write end closed, drain() sees end of file once the child side is gone.
    close(pcm[1]);
    pcm_ = pcm[0];
}

PtyPlayer::~PtyPlayer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, pcm_})
        if (fd >= 0) close(fd);
}

bool PtyPlayer::readScreen(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::string PtyPlayer::settle(int quietMs, int maxMs) {
    const std::size_t from = screen_.size();
    const auto start = Clock::now();
    while (msSince(start) < maxMs && readScreen(quietMs)) {
    }
    mark_ = screen_.size();
    return screen_.substr(from);
}

bool PtyPlayer::waitFor(const std::string& text, int maxMs) {
    const auto start = Clock::now();
    // The search begins at the mark, which then moves just past the match, so waiting twice for
    // the same text needs two occurrences.
    while (screen_.find(text, mark_) == std::string::npos) {
        if (msSince(start) >= maxMs) return false;
        readScreen(50);
    }
    mark_ = screen_.find(text, mark_) + text.size();
    return true;
}

void PtyPlayer::type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write to terminal");
}

void PtyPlayer::closePcm() {
    if (pcm_ >= 0) ::close(pcm_);
    // poll ignores a negative descriptor, so drain() and wait() still work after this and simply
    // run on their time limits.
    pcm_ = -1;
}

void PtyPlayer::signal(int sig) { kill(pid_, sig); }

std::string PtyPlayer::drain(std::size_t bytes, int maxMs) {
    std::string out;
    const auto start = Clock::now();
    char buffer[4096];
    while (out.size() < bytes && msSince(start) < maxMs) {
        pollfd p{pcm_, POLLIN, 0};
        readScreen(0);   // keep the terminal from filling up
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(pcm_, buffer, std::min(sizeof buffer, bytes - out.size()));
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

int PtyPlayer::wait(int maxMs) {
    const auto start = Clock::now();
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        // pid_ stays set here, so the destructor kills and reaps the player.
        if (msSince(start) >= maxMs) return -1;
        // Short turns of at most 20 ms or 1 MiB let the player move on while its exit is checked
        // regularly.
        drain(1 << 20, 20);
    }
    pid_ = -1;
    // Picks up messages still in the terminal after the exit.
    while (readScreen(50)) {
    }
    // A player killed by signal 9 reports 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

termios PtyPlayer::terminalSettings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

}  // namespace trv::test
