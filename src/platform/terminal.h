#pragma once
// Key mode for standard input: no line buffering, no echo, reads that
// return at once. The saved settings live in the shared signal state so
// the fatal-signal handler can put the terminal back.

namespace trv::platform {

// Saves the settings of standard input and switches it to key mode.
// 0, or -1 when standard input is not a terminal or cannot be switched.
int enterKeyMode();
// Applies the saved settings again. 0, or -1 when none were saved or they
// cannot be applied.
int restoreTerminal();
bool inKeyMode();
// One byte from standard input without waiting; -1 when none is there.
int pollKey();
// Standard error is a terminal (a person watches the messages).
bool messagesOnTerminal();

}  // namespace trv::platform
