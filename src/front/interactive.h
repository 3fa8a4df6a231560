#pragma once
// What happens on every event word while a module plays: the skip signals
// are acted on, the status line is kept, and a waiting key is read and
// turned into a player control.

#include <cstdio>
#include <functional>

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
    VoiceStats stats;
    // Read and reset by the module loop.
    int skipState = skip::None;
    int paused = 0;

private:
    void handleKey(int key);
    void stopModule(int state);
    void unpause();

    Options& options_;
    InteractionHooks hooks_;
    std::FILE* out_;
    StatusLine status_;
};

}  // namespace trv
