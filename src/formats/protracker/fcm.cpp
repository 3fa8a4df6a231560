// FC-M Packer modules: a tagged header with the 8-byte sample records, the
// order bytes, then Protracker patterns and samples as they were. A finetune
// beyond three quarters of a semitone is played as the neighbouring note.
#include <cstdio>
#include <string>
#include <vector>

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

constexpr int kHeaderBytes = 292;
constexpr int kVersionOffset = 4;
constexpr int kNameTagOffset = 6;
constexpr int kTitleOffset = 10;
constexpr int kSampleOffset = 34;
constexpr int kSongLengthOffset = 286;
constexpr int kTagBytes = 4;   // the "SONG" and "SAMP" tags before patterns and samples

// Records and module samples are matched by index, so recs must be at least as long as m.samples.
// Volume, finetune and the loop mark come from the records and show what the file stores, even
// where playback uses a neighbouring note.
void reportSamples(LoadReport& report, const Module& m, const std::vector<SampleRecord>& recs) {
    startSampleTable(report, {.nameWidth = 0});
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        if (s.length <= 2) continue;
        sampleRow(report, static_cast<int>(i), {}, s, recs[i].loopLengthWords > 1, recs[i].volume, recs[i].finetune);
    }
}

}  // namespace

int loadFcm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!file.bytesAtIs(0, "FC-M") || file.at(kNameTagOffset) != 'N' || !fits(file, 0, kHeaderBytes))
        return ld::NotThisFormat;

    const int songLength = file.at(kSongLengthOffset);
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    // The list holds just songLength bytes, not a full table. A shorter span means that the file
    // ends inside it.
    const auto orders = file.span(kHeaderBytes, static_cast<std::uint64_t>(songLength));
    if (orders.size() != static_cast<std::size_t>(songLength)) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(orders, songLength);
    // A song of 20 positions has its patterns at 292 + 20 + 4 = 316, past the tag that follows the
    // orders.
    const std::uint64_t patternOffset = kHeaderBytes + static_cast<std::uint64_t>(songLength) + kTagBytes;
    if (!fits(file, patternOffset, static_cast<std::uint64_t>(patterns) * kPatternBytes)) return ld::NotThisFormat;

    file.seek(kSampleOffset);
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));

    // Two version bytes make at most "FC-M 255.255", well within the buffer.
    char type[32];
    std::snprintf(type, sizeof type, "FC-M %d.%d", file.at(kVersionOffset), file.at(kVersionOffset + 1));
    // The title is read while the argument below is built, so the reader must stand at it
    // beforehand.
    file.seek(kTitleOffset);
    startPackedSong(ctx, {.type = type, .title = file.text(20), .orders = orders, .songLength = songLength,
                          .patterns = patterns, .samples = samples, .rules = kPackerRulesFarFinetune});
    reportSamples(ctx.report, m, samples);

    file.seek(patternOffset);
    readGridPatterns<kEventBytes>(ctx, [](std::span<const std::uint8_t, kEventBytes> b) { return decodeProtrackerEvent(b); });
    // Steps over the tag between patterns and samples. finishPackedSong gets no address here, so
    // the reader has to be at the first sample when it is called.
    file.skip(kTagBytes);

    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
