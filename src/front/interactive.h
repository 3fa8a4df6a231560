#pragma once
// What happens on every event word while a module plays: the skip signals
// are acted on, the status line is kept, and a waiting key is read and
// turned into a player control.

#include <cstdio>
#include <functional>
#include <string>

#include "front/status_line.h"
#include "model/options.h"
#include "player/player_control.h"

namespace trv {

// What the module loop does once the module playing has stopped.
namespace skip {
inline constexpr int None = 0;
inline constexpr int Next = 1;
inline constexpr int Previous = -1;
inline constexpr int Quit = -2;
}  // namespace skip

struct InteractionHooks {
    std::function<int(int operation, int value)> playerControl;
    std::function<void(int first, int count, int value)> mute;
    std::function<int()> pendingSignal;   // takes the pending skip signal (0 when none)
    std::function<int()> pollKey;         // a waiting key, or -1
    std::function<bool()> keyMode;        // the terminal is in key mode
    // Beside the classic keys; each may be left empty.
    std::function<double()> elapsedSeconds;     // song time played so far
    std::function<void(double seconds)> seekBy; // forwards (or backwards, negative)
    std::function<bool(int channel)> muted;     // a channel's mute flag
};

class Interaction {
public:
    Interaction(Options& options, InteractionHooks hooks, std::FILE* out = stderr)
        : options_(options), hooks_(std::move(hooks)), out_(out) {}

    // The event callback.
    void onEvent(int word);

    // Set by the module loop.
    bool background = false;
    bool noCommands = false;
    int songLength = 0;
    int patterns = 0;
    int songMs = 0;           // length of the song playing, from the song scan
    VoiceStats stats;
    // Read and reset by the module loop.
    int skipState = skip::None;
    int paused = 0;

    // The keys and what they do, as `h` shows them.
    static const char* keyHelp();

private:
    void handleKey(int key);
    // Arrow keys come as ESC [ C and ESC [ D; true when the key was part of one.
    bool escapeSequence(int key);
    void stopModule(int state);
    void unpause();
    void changeGain(int step);
    void showMuted();
    // Time and gain after the status line's channel field; the cursor goes
    // back to its closing bracket, where the row update expects it.
    void printTimeTail();
    // A message on lines of its own; the status line is drawn whole afterwards.
    void printLines(const std::string& text);

    Options& options_;
    InteractionHooks hooks_;
    std::FILE* out_;
    StatusLine status_;
    int escape_ = 0;          // bytes of an arrow key's sequence seen so far
    std::size_t tailLength_ = 0;
};

}  // namespace trv
