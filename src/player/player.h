#pragma once
// The sequencer: plays the loaded Module through the driver layer.

#include <memory>
#include <vector>

#include "model/module.h"
#include "model/options.h"
#include "player/channel_engine.h"
#include "player/played_rows.h"
#include "player/player_control.h"
#include "player/song_state.h"

namespace trv {

class DriverLayer;

class Player {
public:
    Player(Module& module, Options& options, DriverLayer& drivers)
        : module_(module), options_(options), drivers_(drivers), engine_(module, options, drivers, song_) {}

    // Plays the loaded module to its end; returns the whole seconds it took
    // and releases the module.
    int playModule();
    // The play loop itself: 0, drv::DeviceFailure without an open driver,
    // drv::OutOfMemory, or the error of opening the voices.
    int playLoop();
    // Interactive control: one of the control:: operations; any other does nothing.
    int playerControl(int operation, int value);
    // Moves the song to `seconds` of song time (from where the song
    // started): the song is played up to there unheard, so every voice and
    // effect is where it would be. Taken at the next tick.
    void seekTo(double seconds);

    // Read access for tests and the status display.
    const SongState& song() const { return song_; }
    const ChannelEngine& channels() const { return engine_; }

private:
    enum class TickResult { Continue, LeavePattern, End };
    enum class RowsResult { NextOrder, End };

    void loadOrderState(int order);
    RowsResult playRows(int pattern, int rows);
    TickResult tick(int tickNumber, int pattern, int rows);
    bool handlePositionRequest(TickResult& result);
    bool handleSeekRequest(TickResult& result);
    bool atEndOfSong();
    int ticksOfRow(int pattern) const;
    void processRow(int pattern);
    void sendRowWords(int pattern, int rows);
    void pause();
    void updateTempo();
    bool loopRunning() const;

    Module& module_;
    Options& options_;
    DriverLayer& drivers_;
    SongState song_;
    ChannelEngine engine_;
    std::vector<int> retry_;
    PlayedRows played_;
    int tempoSent_ = 0;
    int tempoCodeSent_ = -1;
    int songStart_ = 0;          // the order the song started at
    double silentUntil_ = -1.0;  // song time up to which ticks are rendered unheard
    double seekRequest_ = -1.0;  // a seek asked for while playing
    int repeatsLeft_ = 0;        // further passes of the song; -1 forever
};

}  // namespace trv
