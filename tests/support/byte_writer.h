/*
 * Appends integers, text and raw bytes to one growing buffer. The appending calls return the
 * writer, so a header can be chained in file order. The put calls then patch offsets already
 * written without changing the length, and take hands the buffer over once the file is complete.
 */
#pragma once
// Builds binary fixtures field by field, for the format fixture builders.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trv::test {

class ByteWriter {
public:
    // Only the low 8 bits are kept: 0x123 is stored as 0x23, and -1 as 0xFF.
    ByteWriter& u8(unsigned v) { bytes_.push_back(static_cast<std::uint8_t>(v)); return *this; }
    ByteWriter& u16le(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    ByteWriter& u16be(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    ByteWriter& u32le(std::uint32_t v) { return u16le(v & 0xFFFF).u16le(v >> 16); }
    ByteWriter& u32be(std::uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
    // A fixed-width text field, zero-padded (or cut) to width.
    ByteWriter& text(std::string_view s, std::size_t width) {
        // Text that fills the width exactly gets no terminating zero.
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
        return *this;
    }
    ByteWriter& raw(std::string_view s) { for (char c : s) u8(static_cast<unsigned char>(c)); return *this; }
    ByteWriter& raw(const std::vector<std::uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); return *this; }
    ByteWriter& fill(std::size_t n, unsigned v = 0) { bytes_.insert(bytes_.end(), n, static_cast<std::uint8_t>(v)); return *this; }
    // Overwrites already written bytes (for offsets known only later).
    void put8(std::size_t at, unsigned v) { bytes_.at(at) = v & 0xFF; }
    // at() throws std::out_of_range past the end, so the field must be reserved first, for example
    // with fill(2).
    void put16le(std::size_t at, unsigned v) { bytes_.at(at) = v & 0xFF; bytes_.at(at + 1) = (v >> 8) & 0xFF; }
    void put32le(std::size_t at, std::uint32_t v) { put16le(at, v & 0xFFFF); put16le(at + 2, v >> 16); }
    void put16be(std::size_t at, unsigned v) { bytes_.at(at) = (v >> 8) & 0xFF; bytes_.at(at + 1) = v & 0xFF; }
    void put32be(std::size_t at, std::uint32_t v) { put16be(at, v >> 16); put16be(at + 2, v & 0xFFFF); }

    // Drops everything written from offset n on.
    void truncate(std::size_t n) { if (n < bytes_.size()) bytes_.resize(n); }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Moves the buffer out instead of copying it, so this should be the last call on a writer.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace trv::test
