#pragma once
// The two ways option and configuration values are read as numbers.

#include <cstdint>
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

}  // namespace trv
