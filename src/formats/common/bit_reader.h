#pragma once
// A stream of bits taken least significant first from each byte in turn,
// as the packed samples of Impulse Tracker and Digitrakker store them.

#include <cstddef>
#include <cstdint>
#include <span>

namespace trv {

class LsbBitReader {
public:
    explicit LsbBitReader(std::span<const std::uint8_t> data) : data_(data) {}

    // The next n bits (n <= 32), the first read in the lowest place. Past
    // the data's end every bit reads 0, as the packers' zero-padded buffers
    // gave, and the reader is exhausted.
    std::uint32_t bits(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= bit() << i;
        return v;
    }

    std::uint32_t bit() {
        const std::size_t byte = position_ / 8;
        if (byte >= data_.size()) {
            exhausted_ = true;
            return 0;
        }
        const std::uint32_t b = (data_[byte] >> (position_ % 8)) & 1u;
        ++position_;
        return b;
    }

    // Whether a read has gone past the data's end.
    bool exhausted() const { return exhausted_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    bool exhausted_ = false;
};

}  // namespace trv
