#pragma once
// The two ways a Protracker-family file stores fixed-size events: as a grid
// of whole patterns (64 rows, each with one event per channel) or as
// tracks of 64 events that patterns share. Each stored event is turned
// into an Event by the format's decoder.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "base/reader.h"
#include "load/load_report.h"
#include "formats/common/pattern_layout.h"
#include "formats/common/protracker_layout.h"
#include "load/registry.h"

namespace trv::protracker {

// The event of a channel in a pattern row, through the pattern's tracks
// (bounds-checked).
Event& eventAt(Module& module, int pattern, int row, int channel);

// Reads every pattern of the laid-out Module at the cursor. A pattern is
// stored as blocks of blockChannels channels side by side, each block all
// 64 rows, row by row (0: one block of every channel, as Protracker does).
// Prints the "Stored patterns" progress without closing its line.
template <std::size_t N, class Decode>
void readGridPatterns(LoadContext& ctx, Decode decode, int blockChannels = 0) {
    Module& m = ctx.module;
    const int channels = m.header.channelCount;
    const int block = blockChannels > 0 && blockChannels < channels ? blockChannels : std::max(1, channels);
    ctx.report.group("Stored patterns", m.header.patternCount);
    for (int p = 0; p < m.header.patternCount; ++p) {
        for (int first = 0; first < channels; first += block)
            for (int row = 0; row < kRows; ++row)
                for (int k = first; k < std::min(first + block, channels); ++k) {
                    std::array<std::uint8_t, N> raw{};
                    ctx.file.read(raw.data(), raw.size());
                    eventAt(m, p, row, k) = decode(std::span<const std::uint8_t, N>(raw));
                }
        ctx.report.step();
    }
}

// Reads `tracks` tracks of 64 events from offset, with the "Stored tracks"
// progress line (a dot every four tracks).
template <std::size_t N, class Decode>
void readSharedTracks(LoadContext& ctx, int tracks, std::uint64_t offset, Decode decode) {
    ctx.report.group("Stored tracks  ", tracks, true);
    ctx.file.seek(offset);
    for (int t = 0; t < tracks; ++t) {
        Track& track = ctx.module.tracks[static_cast<std::size_t>(t)];
        for (int row = 0; row < kRows; ++row) {
            std::array<std::uint8_t, N> raw{};
            ctx.file.read(raw.data(), raw.size());
            track.events[static_cast<std::size_t>(row)] = decode(std::span<const std::uint8_t, N>(raw));
        }
        if (t % 4 == 3) ctx.report.step();
    }
}

}  // namespace trv::protracker
