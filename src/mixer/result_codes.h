#pragma once
// Result codes of the driver layer, returned through the load sequence and
// the player to the front end. 0 is success; every failure is one of these.

namespace trv::drv {
inline constexpr int NoOptions = -1;
inline constexpr int NoDriverRegistered = -2;
inline constexpr int NoSuchDriver = -3;
inline constexpr int NoneFound = -4;
inline constexpr int NotBound = -5;        // no driver open: no Options record bound
inline constexpr int DeviceFailure = -6;   // no output device: it failed to open, or none is open
inline constexpr int BadPatchNumber = -7;
inline constexpr int EmptyPatch = -8;      // a sampled patch without data
inline constexpr int NoVoice = -9;         // no voice was free for a note
inline constexpr int OutOfMemory = -10;
}  // namespace trv::drv
