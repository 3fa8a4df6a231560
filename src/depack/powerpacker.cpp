#include "depack/powerpacker.h"

#include <array>
#include <new>

#include "base/reader.h"
#include "base/report.h"

namespace trv::depack {
namespace {

// Bits come from the bytes before the read position, last byte first and
// each byte least significant bit first; it refuses to go before byte 0.
class BackwardBits {
public:
    BackwardBits(std::span<const std::uint8_t> data, std::size_t start) : data_(data), pos_(start) {}

    // False once a read needed a byte before the start of the file.
    bool ok() const { return ok_; }

    std::uint32_t bits(unsigned n) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < n; ++i) value = (value << 1) | bit();
        return value;
    }

private:
    std::uint32_t bit() {
        if (left_ == 0) {
            if (pos_ == 0) {
                ok_ = false;
                return 0;
            }
            current_ = data_[--pos_];
            left_ = 8;
        }
        std::uint32_t b = current_ & 1u;
        current_ >>= 1;
        --left_;
        return b;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_;
    std::uint8_t current_ = 0;
    unsigned left_ = 0;
    bool ok_ = true;
};

// Decodes into out (already sized to the unpacked length). False on a bad
// stream: a read before the start of the file or a match source outside the data.
bool decode(std::span<const std::uint8_t> packed, const std::array<unsigned, 4>& offsetBits,
            std::vector<std::uint8_t>& out) {
    const std::size_t n = packed.size();
    BackwardBits in(packed, n - 4);
    in.bits(packed[n - 1]);
    std::size_t left = out.size();  // bytes not yet written; they fill from the end

    while (left > 0) {
        if (!in.ok()) return false;
        if (in.bits(1) == 0) {
            std::uint64_t count = 1;
            std::uint32_t step;
            do {
                step = in.bits(2);
                count += step;
            } while (step == 3 && in.ok());
            for (std::uint64_t i = 0; i < count; ++i) {
                if (left == 0) return in.ok();
                out[--left] = static_cast<std::uint8_t>(in.bits(8));
            }
        }
        const unsigned kind = in.bits(2);
        std::uint64_t length = kind + 2;
        unsigned bits = offsetBits[kind];
        std::uint32_t offset;
        if (kind == 3) {
            if (in.bits(1) == 0) bits = 7;
            offset = in.bits(bits);
            std::uint32_t step;
            do {
                step = in.bits(3);
                length += step;
            } while (step == 7 && in.ok());
        } else {
            offset = in.bits(bits);
        }
        if (!in.ok()) return false;
        for (std::uint64_t i = 0; i < length; ++i) {
            if (left == 0) return true;
            --left;
            const std::size_t source = left + offset + 1;
            if (source >= out.size()) return false;
            out[left] = out[source];
        }
    }
    return in.ok();
}

int fail(const char* message) {
    report("%s", message);
    return -1;
}

}  // namespace

int unpackPowerPacker(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out, std::size_t limit) {
    Reader file(packed);
    if (file.size() % 2 != 0) return fail("filesize not even...");
    // A file too short for the header reads zero widths and is refused here.
    std::array<unsigned, 4> offsetBits{};
    file.seek(4);
    for (auto& bits : offsetBits) bits = file.u8();
    for (unsigned bits : offsetBits)
        if (bits <= 8) return fail("invalid efficiency...");
    for (unsigned bits : offsetBits)
        if (bits >= 16) return fail("invalid efficiency(?)...");

    const std::uint64_t trailer = file.size() - 4;
    const std::size_t length = (std::size_t{file.at(trailer)} << 16) | (std::size_t{file.at(trailer + 1)} << 8) |
                               file.at(trailer + 2);
    if (length == 0) return fail("not a powerpacked file...");
    if (length > limit) return kOverLimit;

    std::vector<std::uint8_t> data;
    try {
        data.assign(length, 0);
    } catch (const std::bad_alloc&) {
        return fail("can't allocate memory for unpacked data...");
    }
    if (!decode(packed, offsetBits, data)) return fail("error while decrunching data...");
    out = std::move(data);
    return 0;
}

}  // namespace trv::depack
