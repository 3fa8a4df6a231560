#pragma once
// The options users of other module players look for: master gain,
// subsongs, seeking, repeat count and the information run. Their values are
// read strictly: anything but a number in range ends the run with a usage
// error that names the option and its range.

#include <optional>
#include <string>

#include "front/options_parse.h"

namespace trv {

// getopt codes of these options (beyond every code of the classic set).
namespace extopt {
inline constexpr int Gain = 'g';
inline constexpr int Subsong = 512;
inline constexpr int Seek = 513;
inline constexpr int Repeat = 514;
inline constexpr int Info = 515;
}  // namespace extopt

inline constexpr int kMaxSubsong = 255;
inline constexpr int kMaxRepeat = 1000000;
inline constexpr double kMaxSeekSeconds = 24 * 3600.0;

// Applies one of them; an exit status when the value is refused (the
// message is in result.error), nothing when it was taken or the code is
// not one of these (then `handled` is false).
std::optional<int> applyPlayerOption(int code, const char* arg, OptionContext& ctx, bool& handled,
                                     std::string& error);

// A whole decimal number within [low, high], and nothing else.
std::optional<int> strictInteger(const char* text, int low, int high);
// A decimal number of seconds, or minutes:seconds, within [0, high].
std::optional<double> strictSeconds(const char* text, double high);

}  // namespace trv
