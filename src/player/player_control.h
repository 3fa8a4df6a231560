#pragma once
// Operations of Player::playerControl, asked for by the interactive
// control while a module plays.

namespace trv::control {
inline constexpr int NextOrder = 0;        // returns the position
inline constexpr int PreviousOrder = 1;    // returns the position
inline constexpr int GoToOrder = 2;        // to the order given as value; returns the position
inline constexpr int Stop = 3;
inline constexpr int Restart = 4;
inline constexpr int TogglePause = 5;      // returns the new pause flag
inline constexpr int VolumeUp = 6;         // global volume; returns it
inline constexpr int VolumeDown = 7;
inline constexpr int StopOutput = 8;
inline constexpr int ResumeOutput = 9;
}  // namespace trv::control
