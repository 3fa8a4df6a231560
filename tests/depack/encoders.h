/*
 * Turns plain bytes into PowerPacker, XPK SQSH, MMCMP and LHa images in memory. ppPack and
 * lhaArchive go from data to a whole file in one call; for SQSH and MMCMP the caller first makes
 * chunks or blocks, then hands a list of them to sqshFile or mmcmpFile, which lay out the headers
 * and sizes. Chunks and blocks are plain structs, so a test can alter one before it is written.
 * The SQSH and MMCMP coders adapt as they go, and a reader has to repeat the same state updates in
 * the same order, or the bits that follow change meaning.
 */
#pragma once
// Small encoders that build packed files for the decompressor tests. They
// aim for valid streams that exercise every code path, not for good ratios.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

// ---- PowerPacker ------------------------------------------------------------

struct PpOptions {
    // Offset widths for matches of length 2, 3, 4 and 5 or more. With the defaults a length-2
    // match reaches offsets 0 to 511 and a length-3 match 0 to 1023. The same four values go into
    // the file header.
    std::array<std::uint8_t, 4> offsetBits{9, 10, 12, 13};
    bool matches = true;       // false: one literal run for the whole data
    // The limit of 7 comes from the trailer: the skip count is one byte, and 31 + 32 * 7 = 255.
    unsigned padWords = 0;     // extra 32-bit words of skipped bits at the start (0..7)
    bool lengthOverride = false;
    std::uint32_t length = 0;  // unpacked length written to the trailer when overridden
};

// The stream is read from the end of the file backwards, each byte from its
// least significant bit, and rebuilds the data from its last byte. As in
// files from the real packer, the stream fills whole 32-bit words.
inline Bytes ppPack(const Bytes& data, const PpOptions& opt = {}) {
    std::vector<bool> bits;
    // Fields go in highest bit first, even though the finished stream later fills each byte from
    // its lowest bit.
    auto put = [&](std::uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bits.push_back((v >> i) & 1u);
    };
    auto literalRun = [&](const Bytes& run) {
        put(0, 1);
        // The count is stored as size - 1 in 2-bit groups, where 3 means that more follows: a run
        // of 8 gives 3, 3, 1 and a run of 4 gives 3, 0. The run must not be empty, or the
        // subtraction wraps.
        std::size_t c = run.size() - 1;
        while (c >= 3) { put(3, 2); c -= 3; }
        put(static_cast<std::uint32_t>(c), 2);
        for (auto b : run) put(b, 8);
    };
    const auto& eff = opt.offsetBits;
    auto fits = [&](std::size_t offset, unsigned bitCount) { return offset < (std::size_t{1} << bitCount); };
    auto match = [&](std::size_t length, std::size_t offset) {
        // Codes 0 to 2 stand for lengths 2 to 4 and also pick the offset width. Code 3 means 5 or
        // more, with one more bit choosing between a 7-bit offset and the widest one.
        if (length <= 4) {
            put(static_cast<std::uint32_t>(length - 2), 2);
            put(static_cast<std::uint32_t>(offset), eff[length - 2]);
            return;
        }
        put(3, 2);
        if (offset < 128) { put(0, 1); put(static_cast<std::uint32_t>(offset), 7); }
        else { put(1, 1); put(static_cast<std::uint32_t>(offset), eff[3]); }
        // A group of 7 means that another follows, so a closing group below 7 is needed even when
        // nothing is left: length 12 leaves 7 and is written as 7, 0.
        std::size_t rest = length - 5;
        while (rest >= 7) { put(7, 3); rest -= 7; }
        put(static_cast<std::uint32_t>(rest), 3);
    };

    const std::size_t n = data.size();
    std::size_t out = n;
    Bytes pending;
    while (out > 0) {
        std::size_t bestLength = 0, bestOffset = 0;
        if (opt.matches) {
            const std::size_t maxOffset = std::size_t{1} << eff[3];
            for (std::size_t offset = 0; offset < maxOffset && out + offset + 1 <= n; ++offset) {
                std::size_t length = 0;
                while (length < out && length < 200) {
                    const std::size_t p = out - 1 - length;
                    // The source lies offset + 1 bytes higher, in the part a backwards reader has
                    // already rebuilt. It may overlap the match itself, so offset 0 repeats a
                    // single byte.
                    if (p + offset + 1 >= n || data[p] != data[p + offset + 1]) break;
                    ++length;
                }
                std::size_t usable = 0;
                // A short match counts only if its offset fits the width for its length; otherwise
                // it is cut to a shorter length that fits. With the default widths, offset 600
                // works for length 3 (10 bits) but not for length 2 (9 bits).
                if (length >= 5 && fits(offset, eff[3])) usable = length;
                else
                    for (std::size_t l = std::min<std::size_t>(length, 4); l >= 2 && !usable; --l)
                        if (fits(offset, eff[l - 2])) usable = l;
                // The strict comparison keeps the smallest offset among equal lengths.
                if (usable > bestLength) { bestLength = usable; bestOffset = offset; }
            }
        }
        if (bestLength >= 2) {
            // A 1 bit says that no literals come before the match. After a run there is no such
            // bit, as the match follows directly.
            if (pending.empty()) put(1, 1);
            else literalRun(pending);
            pending.clear();
            match(bestLength, bestOffset);
            out -= bestLength;
        } else {
            // Literals are collected from the end towards the start, which is the order in which
            // they are written and rebuilt.
            pending.push_back(data[--out]);
        }
    }
    if (!pending.empty()) {
        literalRun(pending);
        put(0, 2);          // the match that always follows a run; never copied
        put(0, eff[0]);
    }

    // Fills the stream up to a multiple of 32 bits: 70 bits of content get 26 skipped bits, 96 in
    // all. The filler goes in front because the reader meets it first.
    const unsigned skip = static_cast<unsigned>((32 - bits.size() % 32) % 32 + 32 * opt.padWords);
    std::vector<bool> stream(skip, false);
    stream.insert(stream.end(), bits.begin(), bits.end());
    Bytes consumed(stream.size() / 8, 0);
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (stream[i]) consumed[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));

    ByteWriter w;
    w.raw("PP20");
    for (auto b : eff) w.u8(b);
    // The byte consumed first must be the last one before the trailer, hence the reversed order.
    for (auto it = consumed.rbegin(); it != consumed.rend(); ++it) w.u8(*it);
    const std::uint32_t length = opt.lengthOverride ? opt.length : static_cast<std::uint32_t>(n);
    // The trailer holds the length in three bytes, highest first, and then the number of bits to
    // skip.
    w.u8(length >> 16).u8(length >> 8).u8(length).u8(skip);
    return w.take();
}

// ---- XPK SQSH ---------------------------------------------------------------

class MsbBits {
public:
    // Fills each byte from its top bit down and starts a new zero byte whenever the count reaches
    // a multiple of 8, so the last byte may be partly filled with zeros.
    void put(std::uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((v >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
            ++count_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

// Packs one chunk (matches only within the chunk). Returns the chunk data:
// two skipped bytes, the first byte, the bit stream.
inline Bytes sqshPackChunk(const Bytes& chunk, bool matches = true) {
    // Row width - 2 ranks the widths by code for the current width. Each row begins with that
    // width itself, which is code 1 and means no change.
    static constexpr std::uint8_t kWidths[7][7] = {
        {2, 3, 4, 5, 6, 7, 8}, {3, 2, 4, 5, 6, 7, 8}, {4, 3, 5, 2, 6, 7, 8}, {5, 4, 6, 2, 3, 7, 8},
        {6, 5, 7, 2, 3, 4, 8}, {7, 6, 8, 2, 3, 4, 5}, {8, 7, 6, 2, 3, 4, 5},
    };
    MsbBits out;
    // An empty chunk throws here, since the format needs a first byte to start the deltas from.
    std::uint8_t last = chunk.at(0);
    // The reader's adaptive state: width is the current delta width, pressure decides how many
    // 8-bit deltas go together, and run selects between the two sets of prefix bits below.
    unsigned width = 0, pressure = 0, run = 0;
    std::size_t pos = 1;
    const std::size_t n = chunk.size();
    while (pos < n) {
        std::size_t bestLength = 0, bestDistance = 0;
        if (matches) {
            // The distance limit is the largest value the 14-bit form can hold, and the length
            // limit of 47 is 16 plus the largest 5-bit value.
            for (std::size_t d = 1; d <= std::min<std::size_t>(pos, 4353 + 16383); ++d) {
                std::size_t l = 0;
                while (l < 47 && pos + l < n && chunk[pos + l] == chunk[pos + l - d]) ++l;
                if (l > bestLength) { bestLength = l; bestDistance = d; }
            }
        }
        if (bestLength >= 2) {
            // Below run 8 a single 1 bit marks a match and 0 a literal. From 8 on the prefixes are
            // 00 for a match, 1 for deltas of unchanged width and 01 for a new width.
            if (run < 8) out.put(1, 1);
            else out.put(0, 2);
            const std::size_t l = bestLength;
            // Length classes use the prefixes 0, 10, 110, 1110 and 1111, each followed by the
            // distance from the class's start: length 6 is 110 then 0, length 20 is 1111 then
            // 00100.
            if (l < 4) { out.put(0, 1); out.put(static_cast<std::uint32_t>(l - 2), 1); }
            else if (l < 6) { out.put(2, 2); out.put(static_cast<std::uint32_t>(l - 4), 1); }
            else if (l < 8) { out.put(6, 3); out.put(static_cast<std::uint32_t>(l - 6), 1); }
            else if (l < 16) { out.put(14, 4); out.put(static_cast<std::uint32_t>(l - 8), 3); }
            else { out.put(15, 4); out.put(static_cast<std::uint32_t>(l - 16), 5); }
            const std::size_t d = bestDistance;
            // Each class starts where the one before ends: 1 to 256, 257 to 4352, then 4353 and
            // up. Distance 300 is a 1 bit and then 43 in 12 bits.
            if (d <= 256) { out.put(0, 2); out.put(static_cast<std::uint32_t>(d - 1), 8); }
            else if (d <= 4352) { out.put(1, 1); out.put(static_cast<std::uint32_t>(d - 257), 12); }
            else { out.put(1, 2); out.put(static_cast<std::uint32_t>(d - 4353), 14); }
            // Matches pull run back towards plain literals, and a match of length 2 leaves it
            // unchanged.
            if (l == 3) run = run > 0 ? run - 1 : 0;
            else if (l >= 4) run = run > 2 ? run - 2 : 0;
            pos += l;
            last = chunk[pos - 1];
        } else if (run < 8) {
            out.put(0, 1);
            out.put(static_cast<std::uint8_t>(last - chunk[pos]), 8);
            last = chunk[pos++];
            ++run;
            // The delta branch needs run to be at least 8, so literals have come first and width
            // is already in 2 to 8 when it indexes kWidths.
            width = 8;
        } else {
            // Bytes past the chunk's end repeat the last one (delta 0).
            auto delta = [&](std::size_t i, std::uint8_t prev) {
                const std::uint8_t target = pos + i < n ? chunk[pos + i] : prev;
                return std::pair{static_cast<int>(static_cast<std::int8_t>(prev - target)), target};
            };
            // Picks the narrowest width whose signed range holds all five coming deltas, or else
            // 8. Two bits hold -2 to 1, so a delta of 5 needs four bits (-8 to 7).
            unsigned w = 8;
            for (unsigned cand = 2; cand < 8 && w == 8; ++cand) {
                std::uint8_t prev = last;
                bool ok = true;
                for (std::size_t i = 0; i < 5 && ok; ++i) {
                    auto [d, target] = delta(i, prev);
                    ok = d >= -(1 << (cand - 1)) && d < (1 << (cand - 1));
                    prev = target;
                }
                if (ok) w = cand;
            }
            if (w == width) {
                out.put(1, 1);
            } else {
                out.put(1, 2);  // 0 then 1: a coded width
                const auto* row = kWidths[width - 2];
                // From width 8 to 6 the index is 2 and the code 3, written as 10. From 8 to 4 the
                // code is 6, written as 11 and then 2 in two bits.
                const unsigned code = static_cast<unsigned>(std::find(row, row + 7, w) - row) + 1;
                if (code == 2) out.put(0, 1);
                else if (code == 3) out.put(2, 2);
                else { out.put(3, 2); out.put(code - 4, 2); }
            }
            unsigned count = 5;
            // Narrow groups hold five deltas, 8-bit groups one or two. Three narrow groups in a
            // row take pressure from 0 to 7, 14 and 20 after decay, and a following 8-bit group
            // then holds two.
            if (w == 8) count = pressure > 19 ? 2 : 1;
            if (w < 8 || count == 2) pressure += 8;
            for (unsigned i = 0; i < count; ++i) {
                auto [d, target] = delta(0, last);
                out.put(static_cast<std::uint32_t>(d) & ((1u << w) - 1), w);
                last = target;
                // pos can pass the chunk's end in the last group; the loop then stops, and the
                // unpacked size tells the reader how many bytes count.
                ++pos;
            }
            if (run < 31) ++run;
            width = w;
        }
        // The decay runs after every step, matches and plain literals included.
        pressure -= pressure / 8;
    }
    Bytes data{0, 0, chunk[0]};
    data.insert(data.end(), out.bytes().begin(), out.bytes().end());
    return data;
}

// XORs big-endian 32-bit words, with zeros filling up the last one, and folds the halves together:
// bytes 1, 2, 3 give 0x01020300 and then 0x0102 ^ 0x0300 = 0x0202.
inline std::uint16_t sqshChecksum(const Bytes& data) {
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
        x ^= word;
    }
    return static_cast<std::uint16_t>((x >> 16) ^ (x & 0xFFFF));
}

struct SqshChunk {
    unsigned type = 1;        // 0 stored, 1 packed
    Bytes data;               // packed chunk data, or the stored bytes
    std::uint32_t unpacked = 0;  // Q
    bool badChecksum = false;
};

inline SqshChunk sqshPacked(const Bytes& chunk, bool matches = true) {
    return {1, sqshPackChunk(chunk, matches), static_cast<std::uint32_t>(chunk.size()), false};
}
inline SqshChunk sqshStored(const Bytes& chunk) { return {0, chunk, static_cast<std::uint32_t>(chunk.size()), false}; }

inline Bytes sqshFile(const std::vector<SqshChunk>& chunks, std::uint32_t unpacked) {
    ByteWriter w;
    // The size at offset 4 is only known at the end, so a zero holds its place until put32be fills
    // it in, not counting the first 8 bytes.
    w.raw("XPKF").u32be(0).raw("SQSH").u32be(unpacked).fill(20);
    for (const auto& c : chunks) {
        w.u8(c.type).u8(0).u16be(sqshChecksum(c.data) ^ (c.badChecksum ? 1u : 0u));
        // Both sizes are 16-bit fields, so a chunk has to stay below 65536 bytes in either form.
        // The packed size leaves out the padding added after the data.
        w.u16be(static_cast<unsigned>(c.data.size())).u16be(c.unpacked).raw(c.data);
        if (c.type == 1) w.fill((4 - w.size() % 4) % 4);
    }
    w.put32be(4, static_cast<std::uint32_t>(w.size() - 8));
    return w.take();
}

inline std::uint32_t totalSize(const std::vector<Bytes>& parts) {
    std::size_t n = 0;
    for (const auto& p : parts) n += p.size();
    return static_cast<std::uint32_t>(n);
}

// ---- MMCMP --------------------------------------------------------------------

class LsbBits {
public:
    // The mirror image of MsbBits::put: the lowest bit of the value goes first, into the lowest
    // free bit of the byte.
    void put(std::uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((v >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(1u << (count_ % 8));
            ++count_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

namespace mmcmp {
inline constexpr unsigned Packed = 0x1, Delta = 0x2, Sixteen = 0x4, Absolute = 0x200;
}

// Encodes code values with the variable-width scheme: the width follows
// each value up and down, values above the widest direct code are escaped.
inline Bytes mmcmpCodes(const std::vector<std::uint32_t>& values, bool sixteen, unsigned initialWidth, bool endMark) {
    static constexpr std::uint32_t t8[8] = {0x01, 0x03, 0x07, 0x0F, 0x1E, 0x3C, 0x78, 0xF8};
    static constexpr unsigned x8[8] = {3, 3, 3, 3, 2, 1, 0, 0};
    static constexpr std::uint32_t t16[16] = {0x0001, 0x0003, 0x0007, 0x000F, 0x001E, 0x003C, 0x0078, 0x00F0,
                                              0x01F0, 0x03F0, 0x07F0, 0x0FF0, 0x1FF0, 0x3FF0, 0x7FF0, 0xFFF0};
    static constexpr unsigned x16[16] = {4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Width number w means w + 1 bits. Codes below thr[w] are plain values; those from thr[w] up,
    // with extra[w] further bits, name a width. initialWidth must therefore be below 8, or below
    // 16 for 16-bit data.
    const std::uint32_t* thr = sixteen ? t16 : t8;
    const unsigned* extra = sixteen ? x16 : x8;
    const unsigned widths = sixteen ? 16 : 8;
    const unsigned escBits = sixteen ? 4 : 3;
    const std::uint32_t escBase = thr[widths - 1];

    LsbBits out;
    unsigned w = initialWidth;
    // A code whose decoded width number is target (target == w escapes).
    auto widthCode = [&](unsigned target) {
        // The high part of target goes into the code and the rest into the extra bits. For 8-bit
        // data at w = 4, target 6 is 30 + 1 = 31 in five bits, then 2 in two bits.
        const unsigned x = extra[w];
        out.put(thr[w] + (target >> x), w + 1);
        out.put(target & ((1u << x) - 1), x);
    };
    for (std::uint32_t v : values) {
        if (v >= escBase) {
            widthCode(w);
            const std::uint32_t e = v - escBase;
            out.put(e, escBits);
            // The largest escape is shared with the end mark, so one more bit separates them: 0
            // for the value (0xFF or 0xFFFF), 1 for the end.
            if (e == (1u << escBits) - 1) out.put(0, 1);
            continue;
        }
        // Finds the narrowest width that holds v directly; 5 gives width number 2. Escaped values
        // are gone by now, so the search stops inside the table.
        unsigned t = 0;
        while (v >= thr[t]) ++t;
        if (t != w) { widthCode(t); w = t; }
        out.put(v, w + 1);
    }
    if (endMark) {
        widthCode(w);
        out.put((1u << escBits) - 1, escBits);
        out.put(1, 1);
    }
    return out.bytes();
}

// Rotates left by one after each byte, which makes the result depend on byte order.
inline std::uint32_t mmcmpCheck(const Bytes& bytes) {
    std::uint32_t c = 0;
    for (auto b : bytes) {
        c ^= b;
        c = (c << 1) | (c >> 31);
    }
    return c;
}

struct MmcmpBlock {
    unsigned flags = 0;
    unsigned initialWidth = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> subBlocks;  // output position, size in bytes
    Bytes table;      // translation table (packed 8-bit blocks)
    Bytes data;       // stored bytes, or the bit stream
    std::uint32_t check = 0;  // checksum of the unpacked bytes (not used by the player)
    unsigned tableEntries() const { return static_cast<unsigned>(table.size()); }
};

// A packed block that rebuilds bytes (written to the sub-blocks in order).
inline MmcmpBlock mmcmpPackedBlock(const Bytes& bytes, unsigned flags,
                                   std::vector<std::pair<std::uint32_t, std::uint32_t>> subs, unsigned initialWidth = 0,
                                   bool endMark = true) {
    MmcmpBlock b;
    b.flags = flags | mmcmp::Packed;
    b.check = mmcmpCheck(bytes);
    b.initialWidth = initialWidth;
    b.subBlocks = std::move(subs);
    std::vector<std::uint32_t> values;
    if (flags & mmcmp::Sixteen) {
        // The running value starts at 0 for the block and carries on across its sub-blocks.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const std::uint32_t sample = bytes[i] | (std::uint32_t{bytes[i + 1]} << 8);
            std::uint32_t s;
            if (flags & mmcmp::Delta) { s = (sample - sum) & 0xFFFF; sum = sample; }
            else if (flags & mmcmp::Absolute) s = sample;
            else s = sample ^ 0x8000;
            const int signedS = static_cast<std::int16_t>(s);
            // Folds the sign into the lowest bit so that small jumps give small codes: 0, -1, 1,
            // -2 become 0, 1, 2, 3, and -32768 becomes 65535.
            values.push_back(signedS >= 0 ? 2u * signedS : static_cast<std::uint32_t>(-2 * signedS - 1));
        }
    } else {
        // A translation table that is not the identity, so that using it matters.
        b.table.resize(256);
        Bytes inverse(256);
        for (unsigned i = 0; i < 256; ++i) {
            b.table[i] = static_cast<std::uint8_t>(i ^ 0x5A);
            // The reader looks up table[code], so the encoder needs the reverse mapping: byte 0x10
            // is sent as code 0x4A, and table[0x4A] is 0x10.
            inverse[i ^ 0x5A] = static_cast<std::uint8_t>(i);
        }
        std::uint32_t sum = 0;
        for (auto byte : bytes) {
            std::uint32_t d = byte;
            if (flags & mmcmp::Delta) { d = (byte - sum) & 0xFF; sum = byte; }
            // Translation comes after the delta step, so a reader has to look the code up first
            // and add afterwards.
            values.push_back(inverse[d]);
        }
    }
    b.data = mmcmpCodes(values, (flags & mmcmp::Sixteen) != 0, initialWidth, endMark);
    return b;
}

inline MmcmpBlock mmcmpStoredBlock(const Bytes& bytes, std::uint32_t position) {
    MmcmpBlock b;
    b.subBlocks = {{position, static_cast<std::uint32_t>(bytes.size())}};
    b.data = bytes;
    b.check = mmcmpCheck(bytes);
    return b;
}

struct MmcmpHeader {
    unsigned headerSize = 14;
    std::uint32_t unpacked = 0;
    // The override changes only the offset written in the header; the table itself stays at 24.
    bool tableOverride = false;
    std::uint32_t tableOffset = 0;
    std::size_t minimumSize = 256;
};

inline Bytes mmcmpFile(const std::vector<MmcmpBlock>& blocks, const MmcmpHeader& h) {
    ByteWriter w;
    // The header takes 24 bytes. Tests patch it by position, so the layout must hold: block count
    // at 12, unpacked size at 14, table offset at 18, first table entry at 24.
    w.raw("ziRCONia").u16le(h.headerSize).u16le(0x1310).u16le(static_cast<unsigned>(blocks.size()));
    w.u32le(h.unpacked).u32le(h.tableOverride ? h.tableOffset : 24).u16le(0);
    const std::size_t table = w.size();
    w.fill(4 * blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        // Block offsets count from the start of the file and are filled in as each block begins.
        w.put32le(table + 4 * i, static_cast<std::uint32_t>(w.size()));
        std::uint32_t size = 0;
        for (auto [pos, n] : b.subBlocks) size += n;
        // The packed size covers the translation table as well as the data, because both follow
        // the sub-block list.
        w.u32le(size).u32le(static_cast<std::uint32_t>(b.table.size() + b.data.size())).u32le(b.check);
        w.u16le(static_cast<unsigned>(b.subBlocks.size())).u16le(b.flags).u16le(b.tableEntries()).u16le(b.initialWidth);
        for (auto [pos, n] : b.subBlocks) w.u32le(pos).u32le(n);
        w.raw(b.table).raw(b.data);
    }
    if (w.size() < h.minimumSize) w.fill(h.minimumSize - w.size());
    return w.take();
}

// ---- LHa ----------------------------------------------------------------------

// A minimal LHa archive: one level-0 header, member stored (-lh0-).
inline Bytes lhaArchive(const std::string& member, const Bytes& data) {
    auto crc16 = [](const Bytes& d) {
        unsigned crc = 0;
        for (auto b : d) {
            crc ^= b;
            for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        return crc;
    };
    ByteWriter body;
    body.raw("-lh0-").u32le(static_cast<std::uint32_t>(data.size())).u32le(static_cast<std::uint32_t>(data.size()));
    // The fields around the name take 22 bytes, so the name may have at most 233 characters for
    // the one-byte header size to hold.
    body.u32le(0).u8(0x20).u8(0).u8(static_cast<unsigned>(member.size())).raw(member).u16le(crc16(data));
    unsigned sum = 0;
    for (auto b : body.bytes()) sum += b;
    ByteWriter archive;
    // The size and checksum bytes cover the header after themselves, not the data. The final zero
    // stands where another header size would be and ends the archive.
    archive.u8(static_cast<unsigned>(body.size())).u8(sum & 0xFF).raw(body.bytes()).raw(data).u8(0);
    return archive.take();
}

}  // namespace trv::test
