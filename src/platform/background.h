#pragma once
// Whether the player runs in the background of a job-control shell.

namespace trv::platform {

// True when the terminal's foreground process group is the parent's process
// id. False when the terminal cannot be asked.
bool runsInBackground();

}  // namespace trv::platform
