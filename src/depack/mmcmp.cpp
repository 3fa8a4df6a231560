#include "depack/mmcmp.h"

#include <algorithm>
#include <new>

#include "base/reader.h"

namespace trv::depack {
namespace {

constexpr std::uint64_t kMinFileSize = 256;
constexpr std::uint32_t kMaxUnpacked = 0x8000000;
constexpr unsigned kBlockHeaderSize = 20;
constexpr unsigned kSubBlockSize = 8;
// Every unit written costs a packed block at least one bit of its stream,
// and a unit is at most two bytes: no file can fill more than 16 bytes per
// byte it holds. A larger size would only buy zeros, so it is refused
// before anything is allocated for it.
constexpr std::uint64_t kMaxRatio = 16;

namespace flag {
constexpr unsigned Packed = 0x1;
constexpr unsigned Delta = 0x2;
constexpr unsigned Sixteen = 0x4;
constexpr unsigned Absolute = 0x200;
}  // namespace flag

// Code tables for one sample width, indexed by the code width index.
struct Codes {
    const std::uint32_t* threshold;
    const unsigned* extra;
    unsigned widths;       // number of width indexes (8 or 16)
    unsigned escapeBits;   // bits of an escaped value (3 or 4)
    std::uint32_t escapeBase;  // value of escape code 0 (0xF8 or 0xFFF0)
};
constexpr std::uint32_t kThreshold8[8] = {0x01, 0x03, 0x07, 0x0F, 0x1E, 0x3C, 0x78, 0xF8};
constexpr unsigned kExtra8[8] = {3, 3, 3, 3, 2, 1, 0, 0};
constexpr std::uint32_t kThreshold16[16] = {0x0001, 0x0003, 0x0007, 0x000F, 0x001E, 0x003C, 0x0078, 0x00F0,
                                            0x01F0, 0x03F0, 0x07F0, 0x0FF0, 0x1FF0, 0x3FF0, 0x7FF0, 0xFFF0};
constexpr unsigned kExtra16[16] = {4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Codes kCodes8{kThreshold8, kExtra8, 8, 3, 0xF8};
constexpr Codes kCodes16{kThreshold16, kExtra16, 16, 4, 0xFFF0};

// Least significant bit first; zeros once the stream has ended.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint32_t get(unsigned n) {
        if (n == 0) return 0;
        while (count_ <= 23) {
            if (pos_ < data_.size()) buffer_ |= std::uint32_t{data_[pos_++]} << count_;
            count_ += 8;
        }
        const std::uint32_t v = buffer_ & ((1u << n) - 1);
        buffer_ >>= n;
        count_ -= n;
        return v;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

// A well-formed file writes every output byte once and reads every bit
// once; blocks or sub-blocks that point at the same data could make a
// small file loop for hours, so unpacking stops when the work passes that.
class Budget {
public:
    explicit Budget(std::uint64_t steps) : left_(steps) {}
    bool spend(std::uint64_t n) {
        if (n > left_) {
            left_ = 0;
            return false;
        }
        left_ -= n;
        return true;
    }
    bool exhausted() const { return left_ == 0; }

private:
    std::uint64_t left_;
};

struct Block {
    std::uint64_t offset = 0;     // of the block header in the file
    unsigned subBlocks = 0;
    unsigned flags = 0;
    unsigned tableEntries = 0;    // translation table bytes before the bit stream
    unsigned initialWidth = 0;
    std::uint64_t dataStart = 0;
    std::uint64_t packedSize = 0;
};

// Walks a block's sub-blocks as output ranges of whole units (1 or 2 bytes).
class SubBlocks {
public:
    SubBlocks(const Reader& file, const Block& block, std::uint64_t unpacked, unsigned unit)
        : file_(file), block_(block), unpacked_(unpacked), unit_(unit) {}

    // Moves to the next sub-block that has room for a unit. False when none
    // is left, one lies outside the output, or the budget is spent.
    bool next(Budget& budget) {
        while (index_ < block_.subBlocks) {
            if (!budget.spend(1)) return false;
            Reader entry = file_.sub(block_.offset + kBlockHeaderSize + std::uint64_t{kSubBlockSize} * index_++, 8);
            const std::uint64_t pos = entry.u32le();
            const std::uint64_t size = entry.u32le();
            if (pos > unpacked_ || pos + size > unpacked_) return false;
            pos_ = pos;
            units_ = size / unit_;
            if (units_ > 0) return true;
        }
        return false;
    }
    // Output position of the next unit.
    std::uint64_t take() { const std::uint64_t p = pos_; pos_ += unit_; --units_; return p; }
    bool full() const { return units_ == 0; }

private:
    const Reader& file_;
    const Block& block_;
    std::uint64_t unpacked_;
    unsigned unit_;
    unsigned index_ = 0;
    std::uint64_t pos_ = 0;
    std::uint64_t units_ = 0;
};

void copyStored(const Reader& file, const Block& block, std::vector<std::uint8_t>& out, std::uint64_t unpacked,
                Budget& budget) {
    std::uint64_t source = block.dataStart;
    for (unsigned i = 0; i < block.subBlocks; ++i) {
        Reader entry = file.sub(block.offset + kBlockHeaderSize + std::uint64_t{kSubBlockSize} * i, 8);
        const std::uint64_t pos = entry.u32le();
        const std::uint64_t size = entry.u32le();
        if (!budget.spend(std::max<std::uint64_t>(size, 1))) return;
        if (pos > unpacked || pos + size > unpacked) return;
        const auto bytes = file.span(source, size);  // only what lies within the file
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
        source += size;
    }
}

void unpackBlock(const Reader& file, const Block& block, std::vector<std::uint8_t>& out, std::uint64_t unpacked,
                 Budget& budget) {
    const bool sixteen = (block.flags & flag::Sixteen) != 0;
    const Codes& codes = sixteen ? kCodes16 : kCodes8;
    const std::uint64_t streamStart = block.dataStart + block.tableEntries;
    const std::uint64_t streamEnd = std::min(block.dataStart + block.packedSize, file.size());
    Bits in(file.span(streamStart, streamEnd > streamStart ? streamEnd - streamStart : 0));
    const auto table = file.span(block.dataStart, block.tableEntries);

    SubBlocks subs(file, block, unpacked, sixteen ? 2 : 1);
    if (!subs.next(budget)) return;
    unsigned width = block.initialWidth;
    if (width >= codes.widths) return;  // no such width: the block is unreadable
    std::uint32_t sum = 0;

    for (;;) {
        if (!budget.spend(1)) return;
        const std::uint32_t d = in.get(width + 1);
        std::uint32_t value;
        if (d < codes.threshold[width]) {
            value = d;
        } else {
            const unsigned x = codes.extra[width];
            const std::uint32_t n = in.get(x) + ((d - codes.threshold[width]) << x);
            if (n != width) {
                width = n % codes.widths;
                continue;
            }
            const std::uint32_t e = in.get(codes.escapeBits);
            if (e == (1u << codes.escapeBits) - 1 && in.get(1) == 1) return;  // end of block
            value = codes.escapeBase + e;
        }

        const std::uint64_t pos = subs.take();
        if (sixteen) {
            std::uint32_t s = (value & 1) ? 0u - ((value + 1) >> 1) : value >> 1;
            if (block.flags & flag::Delta) {
                s += sum;
                sum = s;
            } else if (!(block.flags & flag::Absolute)) {
                s ^= 0x8000;
            }
            out[pos] = static_cast<std::uint8_t>(s);
            out[pos + 1] = static_cast<std::uint8_t>(s >> 8);
        } else {
            std::uint32_t byte = value < table.size() ? table[value] : 0;
            if (block.flags & flag::Delta) {
                byte += sum;
                sum = byte;
            }
            out[pos] = static_cast<std::uint8_t>(byte);
        }
        if (subs.full() && !subs.next(budget)) return;
    }
}

}  // namespace

int unpackMmcmp(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out, std::size_t limit) {
    Reader file(packed);
    if (file.size() < kMinFileSize) return -1;
    if (!file.bytesAtIs(0, "ziRC") || !file.bytesAtIs(4, "ONia")) return -1;
    file.seek(8);
    const unsigned headerSize = file.u16le();
    file.u16le();  // version
    const unsigned blocks = file.u16le();
    const std::uint32_t unpacked = file.u32le();
    const std::uint64_t tableOffset = file.u32le();
    if (headerSize <= 13 || blocks == 0) return -1;
    if (unpacked < 16 || unpacked > kMaxUnpacked) return -1;
    if (unpacked > kMaxRatio * file.size()) return -1;
    if (tableOffset >= file.size() || tableOffset + 4ull * blocks > file.size()) return -1;
    if (unpacked > limit) return kOverLimit;

    std::vector<std::uint8_t> result;
    try {
        result.assign((std::uint64_t{unpacked} + 15) / 16 * 16 + 16, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }

    Budget budget(std::uint64_t{unpacked} + 8 * file.size() + 4096);
    Reader table = file.sub(tableOffset, 4ull * blocks);
    for (unsigned b = 0; b < blocks; ++b) {
        if (!budget.spend(1)) break;
        Block block;
        block.offset = table.u32le();
        if (block.offset + kBlockHeaderSize >= file.size()) break;
        Reader head = file.sub(block.offset, kBlockHeaderSize);
        head.u32le();  // unpacked size of the block
        block.packedSize = head.u32le();
        head.u32le();  // check value
        block.subBlocks = head.u16le();
        block.flags = head.u16le();
        block.tableEntries = head.u16le();
        block.initialWidth = head.u16le();
        block.dataStart = block.offset + kBlockHeaderSize + std::uint64_t{kSubBlockSize} * block.subBlocks;
        if (block.dataStart >= file.size()) break;

        if (block.flags & flag::Packed)
            unpackBlock(file, block, result, unpacked, budget);
        else
            copyStored(file, block, result, unpacked, budget);
        if (budget.exhausted()) break;
    }
    result.resize(unpacked);
    out = std::move(result);
    return 0;
}

}  // namespace trv::depack
