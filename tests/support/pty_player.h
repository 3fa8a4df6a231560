#pragma once
// Runs trv in a pseudo-terminal as a person would: keys typed on the
// terminal, status line and messages read from it. The PCM goes to a pipe
// with a small buffer that the test drains itself, so the player only moves
// on as far as the test lets it.

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "support/load_sequence_harness.h"

namespace trv::test {

class PtyPlayer {
public:
    // Starts "trv -c ARGS" with HOME and the working directory in a fresh
    // temporary directory. throughShell starts it from a shell script
    // instead (sh -c), which does not hand the terminal to trv's own group.
    explicit PtyPlayer(const std::vector<std::string>& args, bool throughShell = false);
    ~PtyPlayer();
    PtyPlayer(const PtyPlayer&) = delete;
    PtyPlayer& operator=(const PtyPlayer&) = delete;

    // Reads the terminal until it stays quiet for quietMs (or maxMs pass);
    // returns what arrived.
    std::string settle(int quietMs = 400, int maxMs = 15000);
    // Reads the terminal until `text` has arrived since the last call of
    // settle or waitFor; true when it did within maxMs.
    bool waitFor(const std::string& text, int maxMs = 15000);
    // Everything the terminal showed so far.
    const std::string& screen() const { return screen_; }
    // Text since the mark (set by settle and waitFor).
    std::string sinceMark() const { return screen_.substr(mark_); }

    void type(const std::string& keys);
    void signal(int sig);
    // Stops reading the PCM, as a reader that has had enough does.
    void closePcm();
    // Reads up to `bytes` of PCM (less when the player ends first).
    std::string drain(std::size_t bytes, int maxMs = 15000);
    // Drains the PCM until the player exits; its exit status (or 128+signal),
    // -1 on time-out (the player is then killed).
    int wait(int maxMs = 30000);
    termios terminalSettings() const;

private:
    bool readScreen(int waitMs);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int pcm_ = -1;
    std::string screen_;
    std::size_t mark_ = 0;
    TempDir dir_;
};

}  // namespace trv::test
