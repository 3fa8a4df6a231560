#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

extern char** environ;

namespace trv::platform {
namespace {

// Output beyond this is gathered by growing the buffer as it comes.
constexpr std::size_t kReserveLimit = std::size_t{1} << 30;

// Closes a descriptor once, when its owner goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// posix_spawn's attribute and file-action objects need explicit destruction.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool actionsReady = false;
    bool attributesReady = false;
    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attributesReady) posix_spawnattr_destroy(&attributes);
    }
};

// Waits for the program to end and collects it. Until it is collected its
// process group cannot be reused, so the fatal handler may still end it;
// it forgets the group before the collection makes the number free.
int waitForExit(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    const FatalSignalsHeld held;
    signalState().unpackerGroup = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool prepare(SpawnSetup& setup, int pipeWrite, const CaptureOptions& options) {
    if (posix_spawn_file_actions_init(&setup.actions) != 0) return false;
    setup.actionsReady = true;
    if (posix_spawnattr_init(&setup.attributes) != 0) return false;
    setup.attributesReady = true;

    auto& fa = setup.actions;
    const int inputReady = options.inputFd >= 0
                               ? posix_spawn_file_actions_adddup2(&fa, options.inputFd, STDIN_FILENO)
                               : posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (inputReady != 0) return false;
    if (posix_spawn_file_actions_adddup2(&fa, pipeWrite, STDOUT_FILENO) != 0) return false;
    if (options.discardErrors &&
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0)
        return false;

    // The player may block or ignore signals of its own (SIGPIPE when it
    // writes PCM to a pipe, the skip signals): the unpacker starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGCHLD}) sigaddset(&defaults, sig);
    auto& at = setup.attributes;
    if (posix_spawnattr_setsigmask(&at, &none) != 0) return false;
    if (posix_spawnattr_setsigdefault(&at, &defaults) != 0) return false;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID;
    return posix_spawnattr_setflags(&at, flags) == 0;
}

}  // namespace

CaptureResult runCapture(const std::vector<std::string>& argv, const CaptureOptions& options) {
    CaptureResult result;
    if (argv.empty()) return result;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    SpawnSetup setup;
    if (!prepare(setup, writeEnd.get(), options)) return result;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    {
        // The program leads a process group of its own (it starts a
        // session); an interrupt must not come between its start and the
        // record that lets the handler end that group.
        const FatalSignalsHeld held;
        if (posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ) != 0)
            return result;
        signalState().unpackerGroup = pid;
    }
    writeEnd.reset();  // only the child writes; its exit ends our reads

    std::vector<std::uint8_t> block(16384);
    // Room for all the program may write, taken once: growing by doubling
    // would hold the old copy and the new one together, half as much again
    // as the bound. Untouched room costs address space, not memory.
    result.output.reserve(std::min(options.outputLimit, kReserveLimit));
    bool tooLarge = false;
    for (;;) {
        ssize_t n = ::read(readEnd.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (static_cast<std::size_t>(n) > options.outputLimit - result.output.size()) {
            tooLarge = true;
            ::kill(-pid, SIGKILL);  // with any helper it started
            break;
        }
        result.output.insert(result.output.end(), block.begin(), block.begin() + n);
    }
    readEnd.reset();
    result.exitCode = waitForExit(pid);
    if (tooLarge) {
        result.status = CaptureResult::Status::TooLarge;
        result.output.clear();
        result.output.shrink_to_fit();
    } else {
        result.status = CaptureResult::Status::Finished;
    }
    return result;
}

}  // namespace trv::platform
