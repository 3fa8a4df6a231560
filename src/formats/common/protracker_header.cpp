/*
 * Reads both header forms through one routine, as they differ only in sample count and the closing
 * mark, and derives or checks pattern numbers from the orders.
 */
#include "formats/common/protracker_header.h"

#include <algorithm>

namespace trv::protracker {

namespace {

template <std::size_t Samples>
void readCommon(Reader& file, Header<Samples>& h) {
    // Every read starts where the previous one ended, so these statements must keep the file's
    // field order.
    h.title = file.text(kModTitleBytes);
    for (auto& sample : h.samples) sample = readSampleRecord(file);
    h.songLength = file.u8();
    h.restartByte = file.u8();
    file.read(h.orders.data(), h.orders.size());
}

}  // namespace

ModHeader readModHeader(Reader& file) {
    ModHeader h;
    readCommon(file, h);
    file.read(h.mark.data(), h.mark.size());
    return h;
}

SoundtrackerHeader readSoundtrackerHeader(Reader& file) {
    SoundtrackerHeader h;
    readCommon(file, h);
    return h;
}

int patternCountFromOrders(std::span<const std::uint8_t> orders, int songLength) {
    // A negative length counts as 0, and one beyond the list is cut to its size.
    const auto n = std::min(orders.size(), static_cast<std::size_t>(std::max(songLength, 0)));
    const auto first = orders.first(n);
    // Patterns number from 0, so orders 0, 3, 1 give 4; with no orders the answer is 1.
    return first.empty() ? 1 : 1 + *std::max_element(first.begin(), first.end());
}

bool ordersPlausible(std::span<const std::uint8_t> orders, int songLength, int patternCount) {
    // A negative length becomes huge as size_t and fails the last test, so the loop stays within
    // orders.
    if (songLength == 0 || songLength > kMaxOrders || static_cast<std::size_t>(songLength) > orders.size()) return false;
    for (int i = 0; i < songLength; ++i)
        if (orders[static_cast<std::size_t>(i)] >= patternCount) return false;
    return true;
}

}  // namespace trv::protracker
