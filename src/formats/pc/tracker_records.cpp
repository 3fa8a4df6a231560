/*
 * Record fields are taken by offset, with short data tolerated: comparisons and text go through
 * u8, which yields 0 past the end, while bytes clamps its range.
 */
#include "formats/pc/tracker_records.h"

#include <algorithm>
#include <cstdio>

#include "load/toolkit.h"

namespace trv {

bool Record::is(std::size_t at, std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (u8(at + i) != static_cast<std::uint8_t>(text[i])) return false;
    return true;
}

std::string Record::text(std::size_t at, std::size_t width) const {
    std::string s;
    for (std::size_t i = 0; i < width && u8(at + i) != 0; ++i) s += static_cast<char>(u8(at + i));
    return s;
}

std::string Record::name(std::size_t at, std::size_t width) const {
    std::string s = text(at, width);
    cleanName(s);
    if (s.size() > 24) s.resize(24);
    return s;
}

// Clamping the start first keeps the subtraction from wrapping: with 10 bytes held, at 8 and n 5
// give 2 bytes, at 12 gives none. The span points into this Record's storage and must not outlive
// it.
std::span<const std::uint8_t> Record::bytes(std::size_t at, std::size_t n) const {
    const std::size_t from = std::min(at, bytes_.size());
    return {bytes_.data() + from, std::min(n, bytes_.size() - from)};
}

std::string instrumentName(std::string stored) {
    cleanName(stored);
    if (stored.size() > 24) stored.resize(24);
    return stored;
}

Record readFileHeader(Reader& file, ModuleHeader& header, std::size_t size) {
    file.seek(0);
    resetHeader(header);
    return Record(file, size);
}

bool tablesFit(const Reader& file, std::size_t headerSize, std::uint64_t tableBytes) {
    return headerSize + tableBytes <= file.size();
}

// For 0x1214 the suffix is " 2.14", the low byte printed as hex digits; a null name puts "unknown
// (1) version" before it.
std::string trackerName(const char* name, int version) {
    char buf[64];
    if (name) std::snprintf(buf, sizeof buf, "%s", name);
    else std::snprintf(buf, sizeof buf, "unknown (%d) version", version >> 12);
    char number[16];
    std::snprintf(number, sizeof number, " %d.%02x", (version >> 8) & 0x0F, version & 0xFF);
    return std::string(buf) + number;
}

}  // namespace trv
