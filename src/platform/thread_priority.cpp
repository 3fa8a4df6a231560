#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace trv::platform {

bool raiseThreadPriority() {
    // On Linux a nice value set through a thread id applies to that thread.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return false;
    rlimit limit{};
    int lowest = 19;   // what an unprivileged process may always keep
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        // RLIMIT_NICE n allows nice values down to 20 - n.
        const rlim_t cap = limit.rlim_cur == RLIM_INFINITY ? 40 : std::min<rlim_t>(limit.rlim_cur, 40);
        lowest = 20 - static_cast<int>(cap);
    }
    const int target = std::clamp(std::min(lowest, current), -20, 19);
    return setpriority(PRIO_PROCESS, thread, target) == 0;
}

}  // namespace trv::platform
