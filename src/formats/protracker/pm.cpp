// Power Music modules: Protracker's header with the mark "!PM!", plain
// Protracker patterns, and delta-coded samples. Finetunes and the title
// were dropped.
#include "formats/common/mod_layout.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace packed;

constexpr int kMinSampleBytes = 2;

}  // namespace

int loadPm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (file.size() < kModHeaderBytes || !file.bytesAtIs(kModMarkOffset, "!PM!")) return ld::NotThisFormat;
    ModLayoutHeader h = readModLayoutHeader(file);
    if (h.songLength == 0 || h.songLength > kMaxOrders) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(h.orders, h.songLength);
    if (!fits(file, kModHeaderBytes, static_cast<std::uint64_t>(patterns) * kPatternBytes)) return ld::NotThisFormat;

    for (auto& s : h.samples) s.finetune = 0;
    setOrders(m, h.orders, h.songLength);
    m.header.patternCount = patterns;
    m.header.trackCount = patterns * kChannels;
    announce(ctx, "Power Music", {});
    buildInstruments(m, h.samples);
    reportNamedSamples(ctx.options, m, h.samples);

    layOutPatterns(m);
    file.seek(kModHeaderBytes);
    readGridPatterns<kEventBytes>(ctx, [](std::span<const std::uint8_t, kEventBytes> b) { return decodeProtrackerEvent(b); });
    readSamples(ctx, kMinSampleBytes, ingest::Delta);
    setAmigaRange(m);
    return ld::Loaded;
}

}  // namespace trv
