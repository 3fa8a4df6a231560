#include "front/interactive.h"

#include <csignal>

namespace trv {

void Interaction::onEvent(int word) {
    if (const int sig = hooks_.pendingSignal ? hooks_.pendingSignal() : 0) {
        if (sig == SIGUSR1 || sig == SIGUSR2) stopModule(sig == SIGUSR1 ? skip::Next : skip::Previous);
    }
    if (background) return;
    if (options_.verbosity) status_.onEvent(static_cast<unsigned>(word), songLength, patterns, stats, out_);
    if (noCommands || !hooks_.keyMode || !hooks_.keyMode()) return;
    const int key = hooks_.pollKey ? hooks_.pollKey() : -1;
    if (key >= 0) handleKey(key);
}

void Interaction::unpause() {
    if (paused) paused = hooks_.playerControl(control::TogglePause, 0);
}

void Interaction::stopModule(int state) {
    skipState = state;
    hooks_.playerControl(control::Stop, 0);
    unpause();
}

void Interaction::handleKey(int key) {
    switch (key) {
    case 'q': stopModule(skip::Quit); break;
    case 'n': stopModule(skip::Next); break;
    case 'p': stopModule(skip::Previous); break;
    case 'f':
        hooks_.playerControl(control::NextOrder, 0);
        unpause();
        break;
    case 'b':
        hooks_.playerControl(control::PreviousOrder, 0);
        unpause();
        break;
    case ' ':
        paused = hooks_.playerControl(control::TogglePause, 0);
        std::fputs(paused ? "] - PAUSED\b\b\b\b\b\b\b\b\b\b" : "]         \b\b\b\b\b\b\b\b\b\b", out_);
        std::fflush(out_);
        break;
    case '!': hooks_.mute(0, 8, 0); break;
    case '0': hooks_.mute(9, 1, -1); break;
    default:
        if (key >= '1' && key <= '9') hooks_.mute(key - '1', 1, -1);
        break;
    }
}

}  // namespace trv
