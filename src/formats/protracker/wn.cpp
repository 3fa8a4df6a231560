// Wanton Packer modules: Protracker's header with the mark "WN", a zero
// and the pattern count at 1080, and events that store a note index in
// place of the period. Finetunes were dropped.
#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kMinSampleBytes = 2;

Event decodeWnEvent(std::span<const std::uint8_t, kEventBytes> b) {
    Event e;
    e.note = b[0] > 1 ? noteFromIndex(b[0] / 2) : note::None;
    e.instrument = b[1];
    e.effect = static_cast<std::uint8_t>(b[2] & 0x0F);
    e.param = b[3];
    return e;
}

}  // namespace

int loadWn(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kModHeaderBytes) || !file.bytesAtIs(kModMarkOffset, std::string_view("WN\0", 3)))
        return ld::NotThisFormat;
    const int patterns = file.at(kModMarkOffset + 3);
    ModHeader h = readModHeader(file);
    if (patterns == 0 || !ordersPlausible(h.orders, h.songLength, patterns) ||
        !fits(file, kModHeaderBytes, static_cast<std::uint64_t>(patterns) * kPatternBytes))
        return ld::NotThisFormat;

    for (auto& s : h.samples) s.finetune = 0;
    startPackedSong(ctx, {.type = "Wanton Packer", .title = h.title, .orders = h.orders, .songLength = h.songLength, .patterns = patterns, .samples = h.samples});
    reportNamedSamples(ctx.report, m, h.samples);

    file.seek(kModHeaderBytes);
    readGridPatterns<kEventBytes>(ctx, decodeWnEvent);
    finishPackedSong(ctx, {.minBytes = kMinSampleBytes});
    return ld::Loaded;
}

}  // namespace trv
