#pragma once
// Whether the player runs in the background of a job-control shell.

namespace trv::platform {

// True when the terminal on standard input has a foreground process group
// other than the player's own: a job put in the background. A player that
// a script started shares the script's group, so it is in the foreground
// whenever the script is. False when the terminal cannot be asked.
bool runsInBackground();

}  // namespace trv::platform
