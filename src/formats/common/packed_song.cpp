/*
 * Wraps a packer's own pattern reader: begin resets the header, startPackedSong sizes and
 * allocates the Module, the loader then fills the empty patterns, and finishPackedSong reads the
 * samples. Without SampleLoop::dataAt, the loader must leave the cursor on the first sample.
 */
#include "formats/common/packed_song.h"

#include <algorithm>

#include "load/toolkit.h"
#include "model/flags.h"

namespace trv::protracker {

void begin(LoadContext& ctx) {
    ctx.file.seek(0);
    ctx.file.clearShort();
    resetHeader(ctx.module.header);
}

void startPackedSong(LoadContext& ctx, const PackedSong& song) {
    Module& m = ctx.module;
    setOrders(m, song.orders, song.songLength);
    m.header.patternCount = song.patterns;
    // Set before layOutPatterns, which allocates from these counts: 10 patterns without a table
    // make 40 tracks.
    m.header.trackCount = song.trackTable.empty() ? song.patterns * kChannels : song.tracks;
    announce(ctx, song.type, song.title, song.tracker);
    buildInstruments(m, song.samples, song.rules);
    layOutPatterns(m, kRows, song.trackTable);
}

void finishPackedSong(LoadContext& ctx, const SampleLoop& samples) {
    setAmigaRange(ctx.module);
    // A loader that set another channel count gets neither flag.
    if (ctx.module.header.channelCount == 4) ctx.options.flags |= flags::ProtrackerNoteDelay | flags::SampleSwap;
    readSamples(ctx, samples);
}

void setOrders(Module& module, std::span<const std::uint8_t> orders, int songLength) {
    // A negative length becomes 0 before the unsigned cast; 130 with 128 order bytes copies at
    // most 128.
    const auto n = std::min({orders.size(), module.orders.size(), static_cast<std::size_t>(std::max(songLength, 0))});
    std::copy_n(orders.begin(), n, module.orders.begin());
    module.header.songLength = static_cast<int>(n);
}

void announce(LoadContext& ctx, std::string type, std::string title, std::string_view tracker) {
    ctx.options.moduleType = std::move(type);
    // An empty title leaves the existing moduleName in place.
    if (!title.empty()) ctx.options.moduleName = std::move(title);
    ctx.report.header(ctx.options, ctx.module.header.songLength, tracker, {});
}

void setAmigaRange(Module& module) { module.header.flags |= hdr::AmigaRange; }

}  // namespace trv::protracker
