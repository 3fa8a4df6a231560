/*
 * Derives damaged copies of a module in three passes: cuts, inverted bytes, then overwritten
 * fields. One buffer serves all of them, and the last two passes undo each change before making
 * the next, so a visit sees exactly one mutation. A visitor that wants to keep the bytes must copy
 * them.
 */
#include "support/mutations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace trv::test {

namespace {

// The bytes are in file order, so byte order is part of the value and nothing is swapped on
// writing.
struct FieldValue {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool extreme;   // also written in the sparse part of the header
};

// What a hostile file puts in a count, size or offset: nothing, everything,
// a sign bit, and a value that is large but might still be believed.
const std::vector<FieldValue>& fieldValues() {
    static const std::vector<FieldValue> values{
        {"u16 0000", {0x00, 0x00}, true},
        {"u16 ffff", {0xFF, 0xFF}, true},
        {"u16le 8000", {0x00, 0x80}, false},
        {"u16be 8000", {0x80, 0x00}, false},
        {"u32 00000000", {0x00, 0x00, 0x00, 0x00}, false},
        {"u32 ffffffff", {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"u32le 7fffffff", {0xFF, 0xFF, 0xFF, 0x7F}, true},
        {"u32be 7fffffff", {0x7F, 0xFF, 0xFF, 0xFF}, true},
        {"u32le 00100000", {0x00, 0x00, 0x10, 0x00}, false},
        {"u32be 00100000", {0x00, 0x10, 0x00, 0x00}, false},
    };
    return values;
}

}  // namespace

// Results are ascending, distinct and below size; an empty file gives none.
std::vector<std::size_t> truncationLengths(std::size_t size) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < std::min<std::size_t>(size, 96); n += 3) lengths.push_back(n);
    // Steps are a fifth of the length, at least 7: 96, 115, 138 and so on, which keeps the number
    // of cuts small for big files.
    for (std::size_t n = 96; n < size; n += std::max<std::size_t>(7, n / 5)) lengths.push_back(n);
    if (size > 0) lengths.push_back(size - 1);
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

void forEachMutation(const Bytes& original, const MutationPlan& plan,
                     const std::function<void(const std::string&, const Bytes&)>& visit) {
    Bytes damaged;
    for (std::size_t n : truncationLengths(original.size())) {
        damaged.assign(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(n));
        visit("cut " + std::to_string(n), damaged);
    }

    const std::size_t header = std::min(original.size(), plan.sparseHeader);
    damaged = original;
    for (std::size_t at = 0; at < header;) {
        // Inverting all bits guarantees a change, whatever the byte was.
        damaged[at] = static_cast<std::uint8_t>(~original[at]);
        visit("flip @" + std::to_string(at), damaged);
        damaged[at] = original[at];
        // Strides must be above zero, or the loop would stay at one offset.
        at += at < plan.denseHeader ? plan.denseFlipStride : plan.sparseFlipStride;
    }

    for (std::size_t at = 0; at < header;) {
        const bool dense = at < plan.denseHeader;
        for (const auto& value : fieldValues()) {
            if (!dense && !value.extreme) continue;
            // Values that would run past the end are skipped, so the size never changes: two bytes
            // before the end, only the u16 values are tried.
            if (at + value.bytes.size() > original.size()) continue;
            std::copy(value.bytes.begin(), value.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(at));
            visit(std::string(value.name) + " @" + std::to_string(at), damaged);
            std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(at), value.bytes.size(),
                        damaged.begin() + static_cast<std::ptrdiff_t>(at));
        }
        at += dense ? 2 : plan.sparseStride;
    }
}

}  // namespace trv::test
