#pragma once
// Walks the song once without sound: the playing time and the state at the
// entry of every order.

#include "model/module.h"
#include "model/options.h"

namespace trv {

// Fills module.scan and returns the estimated playing time in milliseconds.
int scanSong(Module& module, const Options& options);

}  // namespace trv
