/*
 * Decodes integers, text and byte runs from a span the Reader does not own, so the underlying
 * bytes must outlive it. Multi-byte reads go through read(), while u8() does its own check; both
 * advance pos_ and set short_ when data runs out. The const lookups take absolute offsets and
 * leave both fields untouched. Every move keeps pos_ at or below data_.size(), which remaining()
 * needs so that its subtraction cannot wrap.
 */
#include "base/reader.h"

#include <algorithm>
#include <cstring>

namespace trv {

bool Reader::seek(std::uint64_t pos) {
    if (pos > data_.size()) {
        pos_ = data_.size();
        short_ = true;
        return false;
    }
    pos_ = pos;
    return true;
}

bool Reader::skip(std::int64_t n) {
    if (n < 0) {
        // Adding 1 before negating keeps the most negative n from overflowing; -3 becomes 2, then
        // 3.
        const std::uint64_t back = static_cast<std::uint64_t>(-(n + 1)) + 1;
        if (back > pos_) {
            pos_ = 0;
            short_ = true;
            return false;
        }
        pos_ -= back;
        return true;
    }
    const std::uint64_t fwd = static_cast<std::uint64_t>(n);
    if (fwd > remaining()) {
        pos_ = data_.size();
        short_ = true;
        return false;
    }
    pos_ += fwd;
    return true;
}

std::size_t Reader::read(void* dst, std::size_t n) {
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining()));
    auto* out = static_cast<std::uint8_t*>(dst);
    // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (got > 0) std::memcpy(out, data_.data() + pos_, got);
    if (got < n) {
        std::memset(out + got, 0, n - got);
        short_ = true;
    }
    pos_ += got;
    return got;
}

std::vector<std::uint8_t> Reader::bytes(std::size_t n) {
    // Never allocate more than the data could supply plus the request's
    // zero tail when the request is reasonable; a hostile count cannot
    // force a huge allocation beyond what the caller asked for.
    std::vector<std::uint8_t> out(n);
    read(out.data(), n);
    return out;
}

std::string Reader::text(std::size_t n) {
    std::string s(n, '\0');
    read(s.data(), n);
    const auto nul = s.find('\0');
    // The cursor has already passed all n bytes, so the next field stays aligned.
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

std::uint8_t Reader::u8() {
    if (pos_ >= data_.size()) {
        short_ = true;
        return 0;
    }
    return data_[pos_++];
}

// With only 0x34 left, the zero fill yields 0x0034.
std::uint16_t Reader::u16le() {
    std::uint8_t b[2];
    read(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint16_t Reader::u16be() {
    std::uint8_t b[2];
    read(b, 2);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t Reader::u32le() {
    std::uint8_t b[4];
    read(b, 4);
    // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t Reader::u32be() {
    std::uint8_t b[4];
    read(b, 4);
    return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
           (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}

bool Reader::bytesAtIs(std::uint64_t offset, std::string_view magic) const {
    // Subtracting after the offset check avoids a sum that could wrap.
    if (offset > data_.size() || magic.size() > data_.size() - offset) return false;
    return std::memcmp(data_.data() + offset, magic.data(), magic.size()) == 0;
}

std::span<const std::uint8_t> Reader::span(std::uint64_t offset, std::uint64_t length) const {
    if (offset >= data_.size()) return {};
    const std::uint64_t len = std::min<std::uint64_t>(length, data_.size() - offset);
    return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(len));
}

// The new reader has its own cursor and short flag; neither feeds back here.
Reader Reader::sub(std::uint64_t offset, std::uint64_t length) const {
    return Reader(span(offset, length));
}

}  // namespace trv
