#include "platform/background.h"

#include <unistd.h>

namespace trv::platform {

bool runsInBackground() {
    const pid_t group = tcgetpgrp(STDIN_FILENO);
    return group != -1 && group == getppid();
}

}  // namespace trv::platform
