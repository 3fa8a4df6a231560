#pragma once
// Test bytes for record readers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/reader.h"

namespace trv::test {

// Record bytes where every offset holds a different-looking printable
// byte, so a field read from the wrong place shows, and text fields have
// no NUL and no character that name cleaning would change.
class Ramp {
public:
    explicit Ramp(std::size_t size) : bytes_(size) {
        for (std::size_t i = 0; i < size; ++i) bytes_[i] = static_cast<std::uint8_t>(33 + i % 89);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    Reader reader() const { return Reader(bytes_); }

    int u8(std::size_t at) const { return bytes_.at(at); }
    int s8(std::size_t at) const { return static_cast<std::int8_t>(bytes_.at(at)); }
    int le16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
    int be16(std::size_t at) const { return (u8(at) << 8) | u8(at + 1); }
    std::uint32_t le32(std::size_t at) const {
        return static_cast<std::uint32_t>(le16(at)) | (static_cast<std::uint32_t>(le16(at + 2)) << 16);
    }
    std::string text(std::size_t at, std::size_t width) const {
        return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(at + width));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// A fixed-width text field as its bytes.
template <std::size_t N>
std::string chars(const std::array<char, N>& a) {
    return std::string(a.data(), a.size());
}

}  // namespace trv::test
