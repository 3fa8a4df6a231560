/*
 * Reads the values of the player options and stores those that pass. applyPlayerOption picks the
 * case by code, sends the argument through strictInteger or strictSeconds, and writes to the
 * options only when a value comes back. Otherwise it fills in the error text and returns -1,
 * leaving the printing to its caller. The strict readers accept a text only if the conversion used
 * up every character and the result lies in range.
 */
#include "front/player_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "mixer/gain.h"

namespace trv {
namespace {

std::string rangeError(const char* option, const char* what, const char* arg) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "option %s takes %s, not '%s'", option, what, arg ? arg : "");
    return buffer;
}

std::optional<double> strictDecimal(std::string_view text) {
    // A minus sign is let through here; negative values are turned away by the range checks in
    // strictSeconds.
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front()))) return {};
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::fixed);
    // The fixed format stops at an exponent, so "1e3" fails the end test. Words such as "inf" and
    // "nan" do convert, and NaN would slip past later range comparisons, hence the finite test.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return {};
    return value;
}

}  // namespace

std::optional<int> strictInteger(const char* text, int low, int high) {
    if (!text || !*text) return {};
    const std::string_view s(text);
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc{} || end != s.data() + s.size()) return {};
    if (value < low || value > high) return {};
    return value;
}

std::optional<double> strictSeconds(const char* text, double high) {
    if (!text || !*text) return {};
    const std::string_view s(text);
    double seconds = 0;
    if (const std::size_t colon = s.find(':'); colon != std::string_view::npos) {
        const auto minutes = strictInteger(std::string(s.substr(0, colon)).c_str(), 0, 24 * 60);
        const auto rest = strictDecimal(s.substr(colon + 1));
        if (!minutes || !rest || *rest < 0 || *rest >= 60) return {};
        // "1:30" gives 1 * 60 + 30 = 90. Both parts are required and the seconds stay below 60, so
        // ":30" and "1:60" are refused.
        seconds = *minutes * 60.0 + *rest;
    } else {
        const auto value = strictDecimal(s);
        if (!value) return {};
        seconds = *value;
    }
    // Also limits the sum of both parts: "1440:00" is exactly 86400 and passes against that limit,
    // "1440:01" does not.
    if (seconds < 0 || seconds > high) return {};
    return seconds;
}

std::optional<int> applyPlayerOption(int code, const char* arg, OptionContext& ctx, bool& handled,
                                     std::string& error) {
    Options& o = ctx.options;
    handled = true;
    switch (code) {
    case extopt::Gain:
        if (const auto db = strictInteger(arg, kMinGainDb, kMaxGainDb)) {
            o.gainDb = *db;
            return std::nullopt;
        }
        error = rangeError("--gain", "a whole number of dB from -24 to 24", arg);
        return -1;
    case extopt::Subsong:
        if (const auto n = strictInteger(arg, 0, kMaxSubsong)) {
            o.subsong = *n;
            return std::nullopt;
        }
        error = rangeError("--subsong", "a song number from 0 (the main song) to 255", arg);
        return -1;
    case extopt::Seek:
        if (const auto s = strictSeconds(arg, kMaxSeekSeconds)) {
            o.seekSeconds = *s;
            return std::nullopt;
        }
        error = rangeError("--seek", "seconds from 0 to 86400 (or MIN:SEC)", arg);
        return -1;
    case extopt::Repeat:
        if (const auto n = strictInteger(arg, -1, kMaxRepeat)) {
            o.repeatCount = *n;
            return std::nullopt;
        }
        error = rangeError("--repeat", "a count from -1 (forever) to 1000000", arg);
        return -1;
    case extopt::Info:
        ctx.flags.loadOnly = true;
        ctx.flags.info = true;
        // Raises a verbosity of 0 to 1 and keeps a higher one. A later -q can undo this, so
        // parseOptions repeats it after the last option.
        o.verbosity = std::max(o.verbosity, 1);
        return std::nullopt;
    default:
        handled = false;
        return std::nullopt;
    }
}

}  // namespace trv
