#include "platform/signals.h"

#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <array>
#include <cstring>

namespace trv::platform {
namespace {

// A hang-up or an alarm ends the run as an interrupt does, so the terminal
// gets its settings back whoever sent them.
constexpr std::array<int, 7> kFatalSignals{SIGTERM, SIGINT, SIGQUIT, SIGFPE, SIGSEGV, SIGHUP, SIGALRM};

// Appends text to a fixed buffer; no allocation, no locale, no stdio.
struct LineBuffer {
    std::array<char, 96> text{};
    std::size_t length = 0;
    void put(const char* s) {
        while (*s && length < text.size()) text[length++] = *s++;
    }
    void putNumber(int n) {
        char digits[12];
        int count = 0;
        unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
        do {
            digits[count++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && count < 11);
        if (n < 0) put("-");
        while (count > 0 && length < text.size()) text[length++] = digits[--count];
    }
};

void fatalHandler(int sig) {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : kFatalSignals) sigaction(s, &dfl, nullptr);

    SignalState& state = signalState();
    LineBuffer line;
    line.put("\n*** Interrupted: signal ");
    line.putNumber(sig);
    line.put(" caught\n");
    ssize_t ignored = write(STDERR_FILENO, line.text.data(), line.length);
    (void)ignored;

    // An unpacker runs in a session of its own, out of the terminal's reach:
    // it would go on working for nobody.
    if (const int group = state.unpackerGroup.load(); group > 0) kill(-group, SIGKILL);

    // The player and the output device are not touched here: they may be in
    // the middle of the very call that was interrupted. Ending the process
    // closes the output file and the sound device; what a file needs beyond
    // that (a WAV header's sizes) its clean-up does.
    if (FatalCleanup* cleanup = state.cleanup.load()) cleanup->runBeforeFatalExit();
    if (state.haveTerminal) {
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &state.savedTerminal) != 0) {
            static constexpr char kMessage[] = "can't reset terminal!\n";
            ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        }
    }
    _exit(254);
}

void skipHandler(int sig) { signalState().pendingSkip = sig; }

}  // namespace

SignalState& signalState() {
    static SignalState state;
    return state;
}

void installFatalHandlers() {
    struct sigaction act{};
    act.sa_handler = fatalHandler;
    sigemptyset(&act.sa_mask);
    for (int s : kFatalSignals) sigaddset(&act.sa_mask, s);
    for (int s : kFatalSignals) sigaction(s, &act, nullptr);
}

void ignoreBrokenPipe() {
    struct sigaction act{};
    act.sa_handler = SIG_IGN;
    sigemptyset(&act.sa_mask);
    sigaction(SIGPIPE, &act, nullptr);
}

void setFatalCleanup(FatalCleanup* cleanup) { signalState().cleanup.store(cleanup); }

void installSkipHandlers() {
    struct sigaction act{};
    act.sa_handler = skipHandler;
    sigemptyset(&act.sa_mask);
    // Restarted calls keep a blocking write to the output going.
    act.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &act, nullptr);
    sigaction(SIGUSR2, &act, nullptr);
}

int takePendingSkip() {
    return signalState().pendingSkip.exchange(0);
}

FatalSignalsHeld::FatalSignalsHeld() {
    // Only the signals sent from outside: a fault cannot wait.
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

FatalSignalsHeld::~FatalSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace trv::platform
