/*
 * Compares process groups afresh on each call.
 */
#include "platform/background.h"

#include <unistd.h>

namespace trv::platform {

// Piped input makes tcgetpgrp return -1, giving false.
bool runsInBackground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != getpgrp();
}

}  // namespace trv::platform
