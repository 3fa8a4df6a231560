#pragma once
// The two ways option and configuration values are read as numbers.

#include <cstdint>
#include <optional>
#include <string_view>

namespace trv {

// Blanks and tabs, an optional sign, decimal digits up to the first other
// character; no digits gives 0. Saturates instead of overflowing.
int parseDecimal(std::string_view text);
// White space, an optional sign, then "0x" hexadecimal, leading-0 octal or
// decimal; saturates to the int range.
int parseGeneral(std::string_view text);
// The same reading as an unsigned 32-bit value (values beyond saturate).
std::uint32_t parseGeneralUnsigned(std::string_view text);

// The whole text as one number, or nothing when anything but a number is
// there (an empty text, a unit, a fraction, a trailing word). Leading blanks
// and a sign are allowed; `general` also takes "0x" hexadecimal and
// leading-0 octal as parseGeneral does. Saturates far beyond the int range.
std::optional<long long> wholeNumber(std::string_view text, bool general);

}  // namespace trv
