#pragma once
// Process services of the platform: the background test and the priority
// of the main thread.

namespace trv::platform {

// True when the terminal's foreground process group is the parent's process
// id (the player was started in the background of a job-control shell).
// False when the terminal cannot be asked.
bool runsInBackground();

// Gives the calling thread the highest non-real-time priority the process is
// allowed (the lowest nice value RLIMIT_NICE permits, never lower than the
// current one). False when the system refuses it.
bool raiseThreadPriority();

}  // namespace trv::platform
