#pragma once
// Fixed-size records of Scream Tracker 3 and Impulse Tracker files (the file
// header, instrument and sample records): read whole, then taken apart by
// offset. Numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/reader.h"
#include "model/module.h"

namespace trv {

class Record {
public:
    Record() = default;
    // Reads size bytes at the reader's position; what the file lacks reads as 0.
    Record(Reader& file, std::size_t size) : bytes_(file.bytes(size)) {}

    // Fields outside the record read as 0.
    std::uint8_t u8(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    int u16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    }
    bool is(std::size_t at, std::string_view text) const;
    // A text field of width bytes, up to its first NUL.
    std::string text(std::size_t at, std::size_t width) const;
    // A name field: the text cleaned, at most the 24 characters an Instrument name holds.
    std::string name(std::size_t at, std::size_t width) const;
    std::span<const std::uint8_t> bytes(std::size_t at, std::size_t n) const;

private:
    std::vector<std::uint8_t> bytes_;
};

// A name field as an Instrument or Sample holds it: cleaned, at most 24 characters.
std::string instrumentName(std::string stored);

// Seeks to the start of the file, resets the ModuleHeader and reads the
// file header of size bytes.
Record readFileHeader(Reader& file, ModuleHeader& header, std::size_t size);

// Whether tables of tableBytes that follow a header of headerSize bytes
// lie within the file.
bool tablesFit(const Reader& file, std::size_t headerSize, std::uint64_t tableBytes);

// The tracker name and its version "name major.minor" from a created-with
// word (top nibble: tracker, next nibble: major, low byte: minor). A null
// name stands for a tracker nibble nobody knows.
std::string trackerName(const char* name, int version);

}  // namespace trv
