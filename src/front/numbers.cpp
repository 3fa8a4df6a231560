/*
 * Reads numbers from text in two styles, a lenient one and a strict one, over a shared pair of
 * helpers that take the sign and then the digits. The lenient readers skip leading white space,
 * stop at the first character that does not belong and clamp what they have to the result type.
 * The strict reader refuses the text unless the digits run to its very end. Each helper returns
 * the position where it stopped, and that is how the strict reader spots missing digits or
 * trailing text.
 */
#include "front/numbers.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace trv {
namespace {

constexpr long long kSaturate = 1LL << 40;   // far beyond any 32-bit value

struct Signed {
    bool negative = false;
    unsigned long long magnitude = 0;
};

// Reads digits of a base, saturating at kSaturate.
std::size_t readDigits(std::string_view text, std::size_t at, int base, unsigned long long& value) {
    for (; at < text.size(); ++at) {
        const int c = static_cast<unsigned char>(text[at]);
        int digit = base;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= base) break;
        // Capping after each digit keeps the product small: at most 2^40 * 16 + 15, which cannot
        // overflow 64 bits however long the text is.
        value = std::min<unsigned long long>(value * static_cast<unsigned>(base) + static_cast<unsigned>(digit),
                                             kSaturate);
    }
    return at;
}

std::size_t readSign(std::string_view text, std::size_t at, bool& negative) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        return at + 1;
    }
    return at;
}

Signed readGeneral(std::string_view text) {
    Signed out;
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    at = readSign(text, at, out.negative);
    const bool hexPrefix = at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
    // A prefix with no hexadecimal digit after it falls to the octal branch, so "0xg" reads the
    // lone 0 and gives 0.
    if (hexPrefix && at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
        readDigits(text, at + 2, 16, out.magnitude);
    } else if (at < text.size() && text[at] == '0') {
        readDigits(text, at, 8, out.magnitude);
    } else {
        readDigits(text, at, 10, out.magnitude);
    }
    return out;
}

int toInt(const Signed& v) {
    const long long value = v.negative ? -static_cast<long long>(v.magnitude) : static_cast<long long>(v.magnitude);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

std::optional<long long> wholeNumber(std::string_view text, bool general) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    at = readSign(text, at, negative);
    int base = 10;
    if (general && at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    } else if (general && at + 1 < text.size() && text[at] == '0') {
        // The leading 0 stays in place as a digit: "010" gives 8, while "08" stops at the 8 and is
        // refused below.
        base = 8;
    }
    unsigned long long magnitude = 0;
    const std::size_t end = readDigits(text, at, base, magnitude);
    if (end == at || end != text.size()) return std::nullopt;
    return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

int parseDecimal(std::string_view text) {
    Signed v;
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    at = readSign(text, at, v.negative);
    readDigits(text, at, 10, v.magnitude);
    return toInt(v);
}

int parseGeneral(std::string_view text) { return toInt(readGeneral(text)); }

std::uint32_t parseGeneralUnsigned(std::string_view text) {
    const Signed v = readGeneral(text);
    // Capped before the cast, since 4294967296 would otherwise be cut down to 0. With the sign,
    // "-1" gives 0xFFFFFFFF.
    const unsigned long long m = std::min<unsigned long long>(v.magnitude, 0xFFFFFFFFull);
    // A negative value wraps as an unsigned reading does.
    return v.negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(m)) : static_cast<std::uint32_t>(m);
}

}  // namespace trv
