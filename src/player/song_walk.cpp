/*
 * Looks up events, patterns and orders for walking a song, and works out tick lengths and pattern
 * loops. The lookups check their indexes against the module's tables and fall back to an empty
 * Event, -1, 0 or an invalid length, so numbers straight from a file can be passed in. Nothing is
 * kept between calls: patternLoopStep changes only the loop start and count its caller holds.
 */
#include "player/song_walk.h"

#include <algorithm>
#include <cmath>

namespace trv {

const Event& eventAt(const Module& module, int pattern, int channel, int row) {
    // Returned by reference, so it has to outlive the call.
    static const Event kEmpty{};
    if (pattern < 0 || static_cast<std::size_t>(pattern) >= module.patterns.size()) return kEmpty;
    const Pattern& p = module.patterns[static_cast<std::size_t>(pattern)];
    if (channel < 0 || static_cast<std::size_t>(channel) >= p.trackIndex.size()) return kEmpty;
    const int t = p.trackIndex[static_cast<std::size_t>(channel)];
    if (t < 0 || static_cast<std::size_t>(t) >= module.tracks.size()) return kEmpty;
    const Track& track = module.tracks[static_cast<std::size_t>(t)];
    if (row < 0 || static_cast<std::size_t>(row) >= track.events.size()) return kEmpty;
    return track.events[static_cast<std::size_t>(row)];
}

TickLength tempoCodeLength(const Module& module, int code) {
    if (code < 0 || code >= static_cast<int>(module.tempoCodes.size())) return {};
    return module.tempoCodes[static_cast<std::size_t>(code)];
}

double tickTimeOf(const Module& module, double tickBase, int tempo, int code) {
    const TickLength length = tempoCodeLength(module, code);
    if (length.valid()) return 100.0 * static_cast<double>(length.num) / static_cast<double>(length.den);
    // The floor of 1 keeps a zero tempo from dividing by zero.
    return tickBase / std::max(1, tempo);
}

int tempoOfLength(TickLength length) {
    if (!length.valid()) return 125;
    // A BPM tick lasts 2.5 / tempo seconds.
    const double bpm = 2.5 * static_cast<double>(length.den) / static_cast<double>(length.num);
    return static_cast<int>(std::clamp(std::lround(bpm), 1L, 255L));
}

int songLength(const Module& module) {
    return std::clamp(module.header.songLength, 0, static_cast<int>(module.orders.size()));
}

int orderPattern(const Module& module, int order) {
    if (order < 0 || static_cast<std::size_t>(order) >= module.orders.size()) return -1;
    const int p = module.orders[static_cast<std::size_t>(order)];
    // The smaller count wins, so a header claiming more patterns than are loaded cannot lead past
    // the vector.
    const int count = std::min(module.header.patternCount, static_cast<int>(module.patterns.size()));
    return p < count ? p : -1;
}

int patternRows(const Module& module, int pattern) {
    if (pattern < 0 || static_cast<std::size_t>(pattern) >= module.patterns.size()) return 0;
    return std::clamp(module.patterns[static_cast<std::size_t>(pattern)].rows, 0, 256);
}

int restartOrder(const Module& module) {
    const int r = module.header.restartPosition;
    // A restart at the song length itself is allowed when the order there
    // names a pattern (some files keep one spare order after the song).
    if (r >= 0 && r <= songLength(module) && orderPattern(module, r) >= 0) return r;
    return 0;
}

LoopStep patternLoopStep(int& loopStart, int& loopCount, int row, int y, bool startAfterLoop) {
    LoopStep step;
    if (y == 0) {
        loopStart = row;
        return step;
    }
    // With y = 2 the row jumps back on its first and second pass and ends the loop on the third,
    // so the section plays three times.
    if (loopCount != 0) {
        if (--loopCount == 0) {
            step.ended = true;
            if (startAfterLoop) loopStart = row + 1;
        } else {
            step.jumpBack = true;
        }
        return step;
    }
    // After a loop ended with startAfterLoop, the start lies past this row, so reaching the same
    // command again starts no new loop.
    if (loopStart > row) return step;
    loopCount = y;
    step.jumpBack = step.started = true;
    return step;
}

}  // namespace trv
