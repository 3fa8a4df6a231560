// Heatseeker modules: the Module Protector header with 0x7F after the song
// length, then every pattern channel by channel as 4-byte units: a
// Protracker event, one or more empty rows, or a copy of a track stored
// earlier.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 378;
constexpr int kSongLengthOffset = 248;
constexpr int kMarkOffset = 249;
constexpr std::uint8_t kMark = 0x7F;
constexpr int kOrderOffset = 250;
constexpr int kMinLoopWords = 2;   // a loop of a word or two does not play

enum UnitKind { kEvent = 0, kEmptyRow = 1, kEmptyRows = 2, kTrackCopy = 3 };

// One channel of one pattern; the tracks before it are complete.
void readTrack(Reader& file, Module& m, int pattern, int channel) {
    const int current = pattern * kChannels + channel;
    for (int row = 0; row < kRows && !file.eof();) {
        std::array<std::uint8_t, kEventBytes> b{};
        file.read(b.data(), b.size());
        switch (b[0] >> 6) {
        case kEvent:   // a Protracker event as it stands
            eventAt(m, pattern, row, channel) = decodeProtrackerEvent(b);
            ++row;
            break;
        case kEmptyRow:
            ++row;
            break;
        case kEmptyRows:
            row += b[3] + 1;
            break;
        default: {
            // Only a track already read can be copied.
            const int source = ((b[2] << 8) | b[3]) >> 2;
            if (source < current)
                for (int r = 0; r < kRows; ++r) eventAt(m, pattern, r, channel) = eventAt(m, source / kChannels, r, source % kChannels);
            return;
        }
        }
    }
}

}  // namespace

int loadCrb(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes) || file.at(kMarkOffset) != kMark) return ld::NotThisFormat;
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));
    file.seek(kSongLengthOffset);
    const int songLength = file.u8();
    file.seek(kOrderOffset);
    const auto orders = file.bytes(kMaxOrders);
    if (songLength == 0 || songLength >= 0x80) return ld::NotThisFormat;
    if (std::any_of(orders.begin(), orders.end(), [](std::uint8_t o) { return o >= 0x80; })) return ld::NotThisFormat;
    const int patterns = 1 + *std::max_element(orders.begin(), orders.end());
    const std::uint64_t sampleBytes = totalSampleBytes(samples);
    const std::uint64_t size = file.size();
    if (size < kHeaderBytes + sampleBytes || size > static_cast<std::uint64_t>(patterns) * kPatternBytes + kHeaderBytes + sampleBytes)
        return ld::NotThisFormat;

    startPackedSong(ctx, {.type = "Heatseeker", .orders = orders, .songLength = songLength, .patterns = patterns, .samples = samples});
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i].loopLengthWords <= kMinLoopWords) m.samples[i].flags &= ~smp::Loop;

    ctx.report.group("Stored patterns", patterns);
    file.seek(kHeaderBytes);
    for (int p = 0; p < patterns; ++p) {
        for (int k = 0; k < kChannels; ++k) readTrack(file, m, p, k);
        ctx.report.step();
    }
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
