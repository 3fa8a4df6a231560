#pragma once
// The sequencer: plays the loaded Module through the driver layer.

#include "model/module.h"
#include "model/options.h"

namespace trv {

class DriverLayer;

class Player {
public:
    Player(Module& module, Options& options, DriverLayer& drivers)
        : module_(module), options_(options), drivers_(drivers) {}

    // Plays the loaded module to its end; returns the whole seconds it took
    // and releases the module.
    int playModule();
    // The play loop itself: 0, -6 without an open driver, -10, or a voice error.
    int playLoop();
    // Interactive control: 0 next order, 1 previous, 2 go to, 3 stop,
    // 4 restart, 5 toggle pause, 6/7 global volume up/down, 8 stop output,
    // 9 resume output.
    int playerControl(int operation, int value);

private:
    Module& module_;
    Options& options_;
    DriverLayer& drivers_;
};

}  // namespace trv
