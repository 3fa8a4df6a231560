#pragma once
// The priority of the player's main thread.

namespace trv::platform {

// Gives the calling thread the highest non-real-time priority the process is
// allowed (the lowest nice value RLIMIT_NICE permits, never lower than the
// current one). False when the system refuses it.
bool raiseThreadPriority();

}  // namespace trv::platform
