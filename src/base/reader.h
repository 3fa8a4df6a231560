#pragma once
// The one cursor through which every file parser reads.
//
// A read past the end never touches memory outside the data: it copies what
// is there, zero-fills the rest, returns the short count and raises a sticky
// "short" flag that callers can test once after a group of reads. Positions
// are unsigned 64-bit and every addition is checked, so a hostile offset can
// only ever land at the end of the data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

class Reader {
public:
    Reader() = default;
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint64_t size() const { return data_.size(); }
    std::uint64_t tell() const { return pos_; }
    std::uint64_t remaining() const { return data_.size() - pos_; }
    bool eof() const { return pos_ >= data_.size(); }

    // Moves to pos; a position past the end lands at the end and counts as short.
    bool seek(std::uint64_t pos);
    // Moves forward by n (negative n moves back, not before 0).
    bool skip(std::int64_t n);

    // Copies up to n bytes to dst, zero-fills the rest; returns the bytes copied.
    std::size_t read(void* dst, std::size_t n);
    // Reads n bytes into a vector of exactly n bytes (missing ones are 0).
    std::vector<std::uint8_t> bytes(std::size_t n);
    // Reads an n-byte text field; the result stops at the first NUL.
    std::string text(std::size_t n);

    std::uint8_t u8();
    std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16le();
    std::uint16_t u16be();
    std::uint32_t u32le();
    std::uint32_t u32be();
    std::int16_t s16le() { return static_cast<std::int16_t>(u16le()); }
    std::int16_t s16be() { return static_cast<std::int16_t>(u16be()); }
    std::int32_t s32le() { return static_cast<std::int32_t>(u32le()); }
    std::int32_t s32be() { return static_cast<std::int32_t>(u32be()); }

    // Peeks without moving: true when the bytes at the cursor (or at an
    // absolute offset) equal magic. Never raises the short flag.
    bool peekIs(std::string_view magic) const { return bytesAtIs(pos_, magic); }
    bool bytesAtIs(std::uint64_t offset, std::string_view magic) const;
    // Byte at an absolute offset, 0 beyond the end; does not move the cursor.
    std::uint8_t at(std::uint64_t offset) const { return offset < data_.size() ? data_[offset] : 0; }

    // A reader over [offset, offset + length) clamped to this one's data.
    Reader sub(std::uint64_t offset, std::uint64_t length) const;
    // The bytes in [offset, offset + length) clamped to the data.
    std::span<const std::uint8_t> span(std::uint64_t offset, std::uint64_t length) const;
    std::span<const std::uint8_t> data() const { return data_; }

    // True once any read or seek has come up short since construction or clearShort().
    bool shortRead() const { return short_; }
    void clearShort() { short_ = false; }

private:
    std::span<const std::uint8_t> data_;
    std::uint64_t pos_ = 0;
    bool short_ = false;
};

}  // namespace trv
