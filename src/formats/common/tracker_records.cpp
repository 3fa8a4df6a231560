/*
 * Stateless helpers that turn stored header and record fields into display text or a yes/no
 * answer.
 */
#include "formats/common/tracker_records.h"

#include <cstdio>

#include "formats/common/file_range.h"
#include "load/toolkit.h"

namespace trv {

std::string instrumentName(std::string stored) {
    cleanName(stored);
    // Cut after cleaning, so the limit applies to the cleaned text.
    if (stored.size() > 24) stored.resize(24);
    return stored;
}

bool signatureIs(const std::array<char, 4>& field, std::string_view expected) {
    return std::string_view(field.data(), field.size()) == expected;
}

bool tablesFit(const Reader& file, std::size_t headerSize, std::uint64_t tableBytes) {
    return fits(file, headerSize, tableBytes);
}

std::string trackerName(const char* name, int version) {
    char buf[64];
    if (name) std::snprintf(buf, sizeof buf, "%s", name);
    else std::snprintf(buf, sizeof buf, "unknown (%d) version", version >> 12);
    char number[16];
    // The minor byte prints in hex, so its two nibbles show as digits: 0x3214 gives " 2.14".
    std::snprintf(number, sizeof number, " %d.%02x", (version >> 8) & 0x0F, version & 0xFF);
    return std::string(buf) + number;
}

}  // namespace trv
