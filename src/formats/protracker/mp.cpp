// Module Protector modules: the Protracker header without title, names
// and mark (31 8-byte sample records, song length, 128 orders), sometimes
// followed by four zero bytes, then Protracker patterns and the samples.
// Only the file size tells it apart.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/formats.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 378;
constexpr int kSongLengthOffset = 248;
constexpr int kOrderOffset = 250;
constexpr int kGapBytes = 4;
constexpr int kMaxVolume = 64;

}  // namespace

int loadMp(LoadContext& ctx) {
    Reader& file = ctx.file;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) {
        SampleRecord s = readShortSampleRecord(file);
        s.finetune = 0;   // not stored
        if (s.volume > kMaxVolume) return ld::NotThisFormat;   // no Protracker header holds it
        samples.push_back(s);
    }
    file.seek(kSongLengthOffset);
    const int songLength = file.u8();
    file.seek(kOrderOffset);
    const auto orders = file.bytes(kMaxOrders);
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    if (std::any_of(orders.begin(), orders.end(), [](std::uint8_t o) { return o >= kMaxOrders; })) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(orders, songLength);
    std::array<std::uint8_t, kGapBytes> gap{};
    file.read(gap.data(), gap.size());
    const bool zeroGap = std::all_of(gap.begin(), gap.end(), [](std::uint8_t b) { return b == 0; });
    const std::uint64_t patternsAt = kHeaderBytes + (zeroGap ? kGapBytes : 0);
    if (file.size() != patternsAt + static_cast<std::uint64_t>(patterns) * kPatternBytes + totalSampleBytes(samples))
        return ld::NotThisFormat;

    startPackedSong(ctx, {.type = "Module Protector", .orders = orders, .songLength = songLength, .patterns = patterns, .samples = samples});

    file.seek(patternsAt);
    readGridPatterns<kEventBytes>(ctx, [](std::span<const std::uint8_t, kEventBytes> b) { return decodeProtrackerEvent(b); });
    finishPackedSong(ctx, {.minBytes = 2});
    return ld::Loaded;
}

}  // namespace trv
