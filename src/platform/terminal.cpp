/*
 * Switches standard input into key mode and back, keeping the saved settings in the record
 * returned by signalState(). enterKeyMode() copies the settings before it raises haveTerminal, and
 * raises the flag before it changes the terminal, so the flag covers the change from its start.
 * restoreTerminal() lowers the flag, so a second call returns -1.
 */
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include "platform/signals.h"

namespace trv::platform {

int enterKeyMode() {
    SignalState& state = signalState();
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
    state.savedTerminal = saved;
    state.haveTerminal = 1;
    termios keys = saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOCTL);
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &keys) != 0) {
        state.haveTerminal = 0;
        return -1;
    }
    return 0;
}

int restoreTerminal() {
    SignalState& state = signalState();
    if (!state.haveTerminal) return -1;
    state.haveTerminal = 0;
    return tcsetattr(STDIN_FILENO, TCSAFLUSH, &state.savedTerminal) == 0 ? 0 : -1;
}

bool inKeyMode() { return signalState().haveTerminal != 0; }

int pollKey() {
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

bool messagesOnTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace trv::platform
