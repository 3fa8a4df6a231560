/*
 * Reacts to player events while a module plays: each event first checks for a signal, then updates
 * the status line, then polls for one key. Keys and signals act through the hooks, which control
 * the player, while skipState records why a module was stopped. The status line stays in place
 * because its tail is written and then backed over, so code that prints other text must also reset
 * what is known about that tail. The paused state follows what the player reports after each
 * toggle.
 */
#include "front/interactive.h"

#include <algorithm>
#include <csignal>
#include <string>

#include "mixer/event_words.h"
#include "mixer/gain.h"

namespace trv {
namespace {

constexpr double kSeekStep = 10.0;
constexpr int kEscape = 0x1B;
// The mute table's size.
constexpr int kMaxChannelsShown = 64;

// Minutes are not carried into hours: 125 gives "2:05" and 3600 gives "60:00".
std::string minutesSeconds(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

const char* Interaction::keyHelp() {
    return "Keys:\n"
           "  q        quit            n / p    next / previous module\n"
           "  f / b    next / previous order (f on the last order: next module)\n"
           "  left / right  seek 10 seconds back / forward\n"
           "  space    pause           + / -    gain up / down by 1 dB\n"
           "  1 to 9   mute channel 0 to 8   0  mute channel 9   !  unmute channels 0 to 7\n"
           "  h / ?    this help\n";
}

void Interaction::onEvent(int word) {
    // Comes before the background test, so SIGUSR1 and SIGUSR2 still change the module when
    // neither status nor keys are handled.
    if (const int sig = hooks_.pendingSignal ? hooks_.pendingSignal() : 0) {
        if (sig == SIGUSR1 || sig == SIGUSR2) stopModule(sig == SIGUSR1 ? skip::Next : skip::Previous);
    }
    if (background) return;
    if (options_.verbosity) {
        status_.onEvent(static_cast<unsigned>(word), songLength, patterns, stats, out_);
        if (decodeEventWord(word).kind == EventKind::Row) printTimeTail();
    }
    // Keys do not depend on the verbosity: they work even when no status line is shown.
    if (noCommands || !hooks_.keyMode || !hooks_.keyMode()) return;
    const int key = hooks_.pollKey ? hooks_.pollKey() : -1;
    if (key >= 0) handleKey(key);
}

void Interaction::printTimeTail() {
    if (!hooks_.elapsedSeconds) return;
    std::string tail = "] " + minutesSeconds(static_cast<int>(hooks_.elapsedSeconds())) + " / " +
                       minutesSeconds(songMs / 1000);
    if (options_.gainDb != 0) {
        char gain[32];
        std::snprintf(gain, sizeof gain, "  gain %+d dB", options_.gainDb);
        tail += gain;
    }
    // Blanks over what a longer tail left behind.
    const std::size_t length = tail.size();
    // A tail of 20 characters after one of 31 gets 11 blanks, which wipe the old end.
    if (tail.size() < tailLength_) tail.append(tailLength_ - tail.size(), ' ');
    // The way back must include the blanks, while tailLength_ keeps the length without them;
    // otherwise the tail could never become shorter again.
    const std::size_t back = tail.size();
    tailLength_ = length;
    std::fputs(tail.c_str(), out_);
    std::fputs(std::string(back, '\b').c_str(), out_);
    std::fflush(out_);
}

void Interaction::printLines(const std::string& text) {
    std::fputs(("\n" + text).c_str(), out_);
    std::fflush(out_);
    // The text has moved the cursor to a new line, so the status line must be drawn in full, and
    // there is no old tail left to wipe.
    status_.redrawWhole();
    tailLength_ = 0;
}

void Interaction::unpause() {
    // The control is a toggle, so sending it while not paused would start a pause.
    if (paused) paused = hooks_.playerControl(control::TogglePause, 0);
}

void Interaction::stopModule(int state) {
    skipState = state;
    hooks_.playerControl(control::Stop, 0);
    unpause();
}

void Interaction::changeGain(int step) {
    // Steps past either limit have no effect. Without a status line the change is made but not
    // shown.
    options_.gainDb = std::clamp(options_.gainDb + step, kMinGainDb, kMaxGainDb);
    if (options_.verbosity) printTimeTail();
}

void Interaction::showMuted() {
    if (!hooks_.muted) return;
    std::string list;
    for (int ch = 0; ch < kMaxChannelsShown; ++ch) {
        if (!hooks_.muted(ch)) continue;
        list += (list.empty() ? "" : " ") + std::to_string(ch);
    }
    printLines("Muted channels: " + (list.empty() ? std::string("none") : list) + "\n");
}

// Follows an arrow key's three bytes across calls: escape_ is 0 when idle, 1 after Escape and 2
// after Escape and '['. Returns true when the key was used up and must not act as a command.
bool Interaction::escapeSequence(int key) {
    if (escape_ == 0) {
        if (key != kEscape) return false;
        escape_ = 1;
        return true;
    }
    if (escape_ == 1) {
        // Any key other than '[' ends the sequence and counts as itself, so Escape followed by q
        // still quits.
        escape_ = key == '[' ? 2 : 0;
        return key == '[';
    }
    // The third byte is swallowed whatever it is; only C (right) and D (left) seek.
    escape_ = 0;
    if (hooks_.seekBy && (key == 'C' || key == 'D')) {
        hooks_.seekBy(key == 'C' ? kSeekStep : -kSeekStep);
        unpause();
    }
    return true;
}

void Interaction::handleKey(int key) {
    if (escapeSequence(key)) return;
    switch (key) {
    case 'q': stopModule(skip::Quit); break;
    case 'n': stopModule(skip::Next); break;
    case 'p': stopModule(skip::Previous); break;
    case 'f':
        // Past the last order there is no order to go to: the next module is.
        if (hooks_.playerControl(control::NextOrder, 0) >= songLength && songLength > 0) stopModule(skip::Next);
        // Moving to another order also ends a pause. If stopModule ran just before, the pause is
        // already lifted and this does nothing.
        unpause();
        break;
    case 'b':
        hooks_.playerControl(control::PreviousOrder, 0);
        unpause();
        break;
    case ' ':
        paused = hooks_.playerControl(control::TogglePause, 0);
        // The marker belongs to the status line; without it, nothing is shown.
        if (options_.verbosity) {
            // At least 10 because "] - PAUSED" has 10 characters; a smaller width would make the
            // subtraction below wrap around. A longer tail on screen is covered in full.
            const std::size_t width = std::max<std::size_t>(tailLength_, 10);
            const std::string marker = paused ? "] - PAUSED" : "]";
            std::fputs((marker + std::string(width - marker.size(), ' ') + std::string(width, '\b')).c_str(), out_);
            std::fflush(out_);
        }
        break;
    case '+':
    case '=': changeGain(1); break;
    case '-':
    case '_': changeGain(-1); break;
    case 'h':
    case '?': printLines(keyHelp()); break;
    case '!':
        // Starts at channel 0 and covers eight, so channels 8 and 9, which the keys 9 and 0
        // address, are left as they are.
        hooks_.mute(0, 8, 0);
        showMuted();
        break;
    case '0':
        hooks_.mute(9, 1, -1);
        showMuted();
        break;
    default:
        if (key >= '1' && key <= '9') {
            // Digits count from one and channels from zero: '1' is channel 0 and '9' is channel 8.
            hooks_.mute(key - '1', 1, -1);
            showMuted();
        }
        break;
    }
}

}  // namespace trv
