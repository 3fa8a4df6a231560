#pragma once
// Runs another program and captures its standard output.
//
// The program gets its arguments as a vector, exactly as given: no shell
// sees them, so blanks, quotes, ";" or "$(...)" in a file name stay part of
// the name. Its standard input is /dev/null (or a file handed over) and it
// runs in a session of its own, so it can neither read the player's keys
// nor open the terminal to ask for a password; a prompt just fails. While
// it runs, the fatal-signal handler knows it and ends it with the player.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trv::platform {

struct CaptureResult {
    enum class Status {
        Finished,    // the program ran and ended (exitCode says how)
        NotStarted,  // it could not be started (missing program, no pipe, ...)
        TooLarge,    // it printed more than the limit and was stopped
    };
    Status status = Status::NotStarted;
    int exitCode = -1;  // exit status, or 128 + signal number when killed by a signal
    std::vector<std::uint8_t> output;
};

struct CaptureOptions {
    std::size_t outputLimit = 0;  // bytes of standard output accepted; more stops the program
    bool discardErrors = false;   // send the program's standard error to /dev/null
    int inputFd = -1;             // read by the program as its standard input; -1: /dev/null
};

// argv[0] is looked up in PATH. The call returns only after the program
// has ended (it is killed when it passes the output limit).
CaptureResult runCapture(const std::vector<std::string>& argv, const CaptureOptions& options);

}  // namespace trv::platform
