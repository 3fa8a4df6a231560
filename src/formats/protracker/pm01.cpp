// Promizer 0.1 modules: the 8-byte sample records, an order list of
// pattern offsets, Protracker patterns and samples. A finetune beyond
// three quarters of a semitone is played as the neighbouring note.
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "formats/protracker/promizer.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

// The header ends with the 4-byte pattern data size at 762, hence 762 + 4 = 766.
constexpr int kHeaderBytes = 766;
constexpr int kOrderSizeOffset = 248;
constexpr int kPatternDataSizeOffset = 762;

}  // namespace

// With no mark to look for, the file is recognised by sane sample records, a valid order count and
// a size that adds up exactly.
int loadPm01(LoadContext& ctx) {
    Reader& file = ctx.file;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));
    if (!samplesSane(samples)) return ld::NotThisFormat;
    file.seek(kOrderSizeOffset);
    // The field holds the order table's size in bytes, at 4 bytes per offset: 12 means three
    // orders.
    const int songLength = file.u16be() / 4;
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < songLength; ++i) offsets.push_back(file.u32be());
    file.seek(kPatternDataSizeOffset);
    const std::uint64_t patternDataSize = file.u32be();
    // A single missing or extra byte at the end is enough to turn the file down.
    if (file.size() != kHeaderBytes + patternDataSize + totalSampleBytes(samples)) return ld::NotThisFormat;

    // Offsets 1024, 0, 1024 become orders 1, 0, 1 with two patterns.
    const NumberedOrders numbered = numberByValue(offsets);
    const int patterns = static_cast<int>(numbered.patternCount);
    if (static_cast<std::uint64_t>(patterns) * kPatternBytes > patternDataSize) return ld::NotThisFormat;

    startPackedSong(ctx, {.type = "Promizer 0.1", .orders = numbered.orders, .songLength = songLength, .patterns = patterns, .samples = samples, .rules = kPackerRulesFarFinetune});

    file.seek(kHeaderBytes);
    readGridPatterns<kEventBytes>(ctx, [](std::span<const std::uint8_t, kEventBytes> b) { return decodeProtrackerEvent(b); });
    // The pattern data may be larger than the patterns the orders use, so the samples are found
    // from its stored size and not from where pattern reading stopped.
    file.seek(kHeaderBytes + patternDataSize);
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
