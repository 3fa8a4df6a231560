#pragma once
// Signal handling for the player: the two skip signals only leave their
// number for the event callback; the fatal signals end the run at once.

#include <atomic>
#include <csignal>
#include <termios.h>

namespace trv::platform {

// Work that must be done before a fatal signal ends the process, so that
// an output left half-written stays readable (a WAV file's sizes). It runs
// inside the signal handler: everything it does must be async-signal-safe.
class FatalCleanup {
public:
    virtual void runBeforeFatalExit() noexcept = 0;

protected:
    ~FatalCleanup() = default;
};

// Everything a signal handler may touch. Handlers run outside any object's
// control, so this one record is reachable through signalState(); its
// fields are written in ways that are safe against a handler.
struct SignalState {
    std::atomic<int> pendingSkip{0};              // SIGUSR1 / SIGUSR2, 0 when none
    std::atomic<int> unpackerGroup{0};            // process group of a running unpacker, 0 when none
    volatile std::sig_atomic_t haveTerminal = 0;  // `savedTerminal` holds settings to restore
    termios savedTerminal{};
    std::atomic<FatalCleanup*> cleanup{nullptr};  // run by the fatal handler when set
};

static_assert(std::atomic<int>::is_always_lock_free, "a handler may only touch lock-free atomics");
static_assert(std::atomic<FatalCleanup*>::is_always_lock_free, "a handler may only touch lock-free atomics");

SignalState& signalState();

// The fatal handler ends a running unpacker, restores the terminal, prints
// the interrupt line and exits with status 254. Everything it does is async-signal-safe, so it may
// arrive in the middle of output, a driver call or an allocation.
void installFatalHandlers();
// A reader that goes away makes writes fail with EPIPE instead of killing
// the process, so the run ends through its own clean-up (terminal restored).
void ignoreBrokenPipe();
// Registers the one clean-up the fatal handler runs (nullptr removes it).
// The object must stay alive until it is removed.
void setFatalCleanup(FatalCleanup* cleanup);
void installSkipHandlers();
// Returns the pending skip signal and clears it.
int takePendingSkip();

// Holds the fatal signals sent from outside (SIGTERM, SIGINT, SIGQUIT) back
// for one scope; they arrive when it ends. A step and the record of it are
// so never parted by an interrupt.
class FatalSignalsHeld {
public:
    FatalSignalsHeld();
    ~FatalSignalsHeld();
    FatalSignalsHeld(const FatalSignalsHeld&) = delete;
    FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace trv::platform
