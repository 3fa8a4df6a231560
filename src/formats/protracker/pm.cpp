// Power Music modules: Protracker's header with the mark "!PM!", plain
// Protracker patterns, and delta-coded samples. Finetunes and the title
// were dropped.
#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kMinSampleBytes = 2;

}  // namespace

// Everything that can reject the file is tested before startPackedSong begins to fill the module.
// From there on the order follows the file: header, patterns, samples.
int loadPm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    // The size test comes first so that the mark is looked up only in a file that holds a whole
    // header.
    if (!fits(file, 0, kModHeaderBytes) || !file.bytesAtIs(kModMarkOffset, "!PM!")) return ld::NotThisFormat;
    ModHeader h = readModHeader(file);
    if (h.songLength == 0 || h.songLength > kMaxOrders) return ld::NotThisFormat;
    // The header stores no pattern count, so it is derived from the orders and then checked
    // against the file size.
    const int patterns = patternCountFromOrders(h.orders, h.songLength);
    if (!fits(file, kModHeaderBytes, static_cast<std::uint64_t>(patterns) * kPatternBytes)) return ld::NotThisFormat;

    // Must come before startPackedSong, which is handed these records.
    for (auto& s : h.samples) s.finetune = 0;
    startPackedSong(ctx, {.type = "Power Music", .orders = h.orders, .songLength = h.songLength, .patterns = patterns,
                          .samples = h.samples});
    reportNamedSamples(ctx.report, m, h.samples);

    file.seek(kModHeaderBytes);
    readGridPatterns<kEventBytes>(ctx, [](std::span<const std::uint8_t, kEventBytes> b) { return decodeProtrackerEvent(b); });
    finishPackedSong(ctx, {.minBytes = kMinSampleBytes, .encoding = {.delta = true}});
    return ld::Loaded;
}

}  // namespace trv
