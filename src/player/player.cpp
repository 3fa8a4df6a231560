// Placeholder until the sequencer lands.
#include "player/player.h"

#include "mixer/driver_layer.h"

namespace trv {

int Player::playModule() {
    playLoop();
    options_.startOrder = 0;
    module_ = Module{};
    return 0;
}
int Player::playLoop() { return 0; }
int Player::playerControl(int, int) { return 0; }

}  // namespace trv
