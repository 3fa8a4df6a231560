#include "depack/sqsh.h"

#include <algorithm>
#include <new>

#include "depack/limits.h"
#include "base/reader.h"

namespace trv::depack {
namespace {

constexpr std::size_t kHeaderSize = 36;  // XPK header before the first chunk
constexpr std::size_t kSpare = 100;      // a group or match may run past a chunk's end

// Literal width for the current width W (row, 2..8) and width code i (column, 1..7).
constexpr std::uint8_t kWidths[7][7] = {
    {2, 3, 4, 5, 6, 7, 8}, {3, 2, 4, 5, 6, 7, 8}, {4, 3, 5, 2, 6, 7, 8}, {5, 4, 6, 2, 3, 7, 8},
    {6, 5, 7, 2, 3, 4, 8}, {7, 6, 8, 2, 3, 4, 5}, {8, 7, 6, 2, 3, 4, 5},
};

// Most significant bit first; zeros past the end of the chunk's data.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint32_t get(unsigned n) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            const std::size_t byte = pos_ >> 3;
            const unsigned b = byte < data_.size() ? (data_[byte] >> (7 - (pos_ & 7))) & 1u : 0u;
            v = (v << 1) | b;
            ++pos_;
        }
        return v;
    }
    std::int32_t getSigned(unsigned n) {
        const std::uint32_t v = get(n);
        return (v & (1u << (n - 1))) ? static_cast<std::int32_t>(v) - (1 << n) : static_cast<std::int32_t>(v);
    }

private:
    std::span<const std::uint8_t> data_;
    std::uint64_t pos_ = 0;
};

std::uint16_t chunkChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
        x ^= word;
    }
    return static_cast<std::uint16_t>((x >> 16) ^ (x & 0xFFFF));
}

// Decodes one packed chunk into out[start, start + produced). False when it
// reaches before the output's start or writes past the spare area.
bool unpackChunk(std::span<const std::uint8_t> data, std::size_t start, std::size_t end, std::vector<std::uint8_t>& out) {
    if (data.size() < 3) return false;
    Bits in(data.subspan(3));
    std::size_t pos = start;
    auto put = [&](std::uint8_t v) {
        if (pos >= out.size()) return false;
        out[pos++] = v;
        return true;
    };
    std::uint8_t last = data[2];
    if (!put(last)) return false;
    unsigned width = 0, pressure = 0, run = 0;

    while (pos < end) {
        bool match;
        unsigned litWidth = 8;
        if (run < 8) {
            match = in.get(1) == 1;
        } else if (in.get(1) == 1) {
            match = false;
            litWidth = width;
        } else if (in.get(1) == 0) {
            match = true;
        } else {
            match = false;
            unsigned code;
            if (in.get(1) == 0) code = 2;
            else if (in.get(1) == 0) code = 3;
            else code = 4 + in.get(2);
            // width is 2..8 here: it is set by every literal group, and eight
            // of those come before the first coded width.
            litWidth = kWidths[std::clamp(width, 2u, 8u) - 2][code - 1];
        }

        if (match) {
            unsigned length;
            if (in.get(1) == 0) length = 2 + in.get(1);
            else if (in.get(1) == 0) length = 4 + in.get(1);
            else if (in.get(1) == 0) length = 6 + in.get(1);
            else if (in.get(1) == 0) length = 8 + in.get(3);
            else length = 16 + in.get(5);
            std::size_t distance;
            if (in.get(1) == 1) distance = 257 + in.get(12);
            else if (in.get(1) == 0) distance = 1 + in.get(8);
            else distance = 4353 + in.get(14);
            if (length == 3) run = run > 0 ? run - 1 : 0;
            else if (length >= 4) run = run > 2 ? run - 2 : 0;
            if (distance > pos) return false;
            for (unsigned i = 0; i < length; ++i) {
                last = out[pos - distance];
                if (!put(last)) return false;
            }
        } else {
            unsigned count;
            if (run < 8) {
                count = 1;
            } else if (litWidth == 8) {
                count = pressure > 19 ? 2 : 1;
                if (count == 2) pressure += 8;
            } else {
                count = 5;
                pressure += 8;
            }
            for (unsigned i = 0; i < count; ++i) {
                last = static_cast<std::uint8_t>(last - in.getSigned(litWidth));
                if (!put(last)) return false;
            }
            if (run < 31) ++run;
            width = litWidth;
        }
        pressure -= pressure / 8;
    }
    return true;
}

}  // namespace

int unpackSqsh(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out, std::size_t limit) {
    Reader file(packed);
    if (!file.bytesAtIs(0, "XPKF") || !file.bytesAtIs(8, "SQSH")) return -1;
    file.seek(4);
    const std::uint64_t length = file.u32be();  // of the file from offset 8 on
    file.seek(12);
    const std::uint64_t unpacked = file.u32be();
    if (length < 8 || length + 8 > file.size()) return -1;
    // Each chunk has an 8-byte header and gives at most 65535 bytes: a size
    // the chunks cannot reach fails below anyway, so it is refused before a
    // small file makes us allocate it.
    if (unpacked > (length / 8 + 1) * 0xFFFFull) return -1;
    if (unpacked > limit) return kOverLimit;

    std::vector<std::uint8_t> result;
    try {
        result.assign(unpacked + kSpare, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const std::span<const std::uint8_t> body = packed.first(length + 8);
    std::size_t chunk = kHeaderSize;
    std::size_t produced = 0;
    while (produced < unpacked) {
        if (chunk + 8 > body.size()) break;
        Reader head(body.subspan(chunk, 8));
        const unsigned type = head.u8();
        head.u8();  // header check byte
        const unsigned checksum = head.u16be();
        const std::size_t packedSize = head.u16be();
        const std::size_t chunkSize = head.u16be();
        const std::size_t dataStart = chunk + 8;
        if (packedSize > body.size() - dataStart) break;
        const auto data = body.subspan(dataStart, packedSize);
        if (chunkChecksum(data) != checksum) break;
        if (type == 0) {
            if (packedSize > result.size() - produced) return -1;
            std::copy(data.begin(), data.end(), result.begin() + static_cast<std::ptrdiff_t>(produced));
            produced += packedSize;
            chunk = dataStart + packedSize;
        } else if (type == 1) {
            if (!unpackChunk(data, produced, produced + chunkSize, result)) return -1;
            produced += chunkSize;
            chunk = (dataStart + packedSize + 3) & ~std::size_t{3};
        } else {
            break;
        }
    }
    if (produced != unpacked) return -1;
    result.resize(unpacked);
    out = std::move(result);
    return 0;
}

}  // namespace trv::depack
