// ProRunner 1.0 modules: Protracker's header marked "SNT.", and events
// that store the instrument whole and a note index in place of the period.
#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

// Accepts a file by its mark, its song length and the room for its patterns, then passes
// decodePru1Event to the shared grid reader for the 4-byte events. The bytes 03 0D 0C 20 give
// instrument 3, note index 13, command 0xC and parameter 0x20; the high nibble of the third byte
// is ignored. The sample table shows lengths and loop flags from the module, so it is printed
// after startPackedSong.
Event decodePru1Event(std::span<const std::uint8_t, kEventBytes> b) {
    Event e;
    e.instrument = b[0];
    e.note = noteFromIndex(b[1]);
    setProtrackerCommand(e, b[2] & 0x0F, b[3]);
    return e;
}

void reportSamples(LoadReport& report, const Module& m, std::span<const SampleRecord> recs) {
    startSampleTable(report, {});
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const Sample& s = m.samples[i];
        // Unnamed slots of length 2 or less get no row; the others keep their slot number, since i
        // is passed on.
        if (recs[i].name.empty() && s.length <= 2) continue;
        sampleRow(report, static_cast<int>(i), recs[i].name, s, (s.flags & smp::Loop) != 0, recs[i].volume, recs[i].finetune);
    }
}

}  // namespace

int loadPru1(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kModHeaderBytes) || !file.bytesAtIs(kModMarkOffset, "SNT.")) return ld::NotThisFormat;
    ModHeader h = readModHeader(file);
    // Tested before the pattern count is worked out from it.
    if (h.songLength == 0 || h.songLength > kMaxOrders) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(h.orders, h.songLength);
    if (!fits(file, kModHeaderBytes, static_cast<std::uint64_t>(patterns) * kPatternBytes)) return ld::NotThisFormat;

    startPackedSong(ctx, {.type = "ProRunner v1", .title = h.title, .orders = h.orders, .songLength = h.songLength, .patterns = patterns, .samples = h.samples});
    reportSamples(ctx.report, m, h.samples);

    file.seek(kModHeaderBytes);
    readGridPatterns<kEventBytes>(ctx, decodePru1Event);
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
