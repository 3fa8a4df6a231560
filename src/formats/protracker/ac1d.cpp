// AC1D Packer modules: the mark 0xAC 0x1D after the song length, the 8-byte
// sample records, and patterns stored channel by channel as units of one
// byte (a run of empty rows), two (note and instrument, no effect) or
// three (with the effect).
#include <algorithm>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 896;
constexpr int kSampleOffset = 8;
constexpr int kPatternOffsetTable = 256;
constexpr int kOrderOffset = 768;
constexpr int kPatternHeaderBytes = 12;
constexpr int kNoNote = 63;
constexpr int kNoteBase = 25;
constexpr int kNoEffect = 7;   // the effect nibble that stores no effect

// One channel's 64 rows.
void readChannel(Reader& file, Module& m, int pattern, int channel) {
    for (int row = 0; row < kRows && !file.eof();) {
        const std::uint8_t a = file.u8();
        if (a & 0x80) {
            // A run of empty rows, this one included; a run of 0 still moves on.
            row += std::max(1, a & 0x7F);
            continue;
        }
        const std::uint8_t b = file.u8();
        Event e;
        const int k = a & 0x3F;
        if (k != kNoNote && k + kNoteBase <= note::Last) e.note = static_cast<std::uint8_t>(k + kNoteBase);
        e.instrument = static_cast<std::uint8_t>(((a & 0x40) >> 2) | (b >> 4));
        if ((b & 0x0F) != kNoEffect) {
            setProtrackerCommand(e, b & 0x0F, file.u8());
        }
        eventAt(m, pattern, row, channel) = e;
        ++row;
    }
}

}  // namespace

int loadAc1d(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes) || file.at(2) != 0xAC || file.at(3) != 0x1D) return ld::NotThisFormat;
    const int songLength = file.at(0);
    int patterns = 0;
    while (patterns < kMaxOrders) {
        Reader offset = file.sub(kPatternOffsetTable + 4 * static_cast<std::uint64_t>(patterns), 4);
        if (offset.u32be() == 0) break;
        ++patterns;
    }
    const auto orders = file.span(kOrderOffset, kMaxOrders);
    if (songLength == 0 || songLength > kMaxOrders || patterns == 0) return ld::NotThisFormat;
    for (int i = 0; i < songLength; ++i)
        if (orders[static_cast<std::size_t>(i)] >= patterns) return ld::NotThisFormat;

    file.seek(kSampleOffset);
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));

    startPackedSong(ctx, {.type = "AC1D Packer", .orders = orders, .songLength = songLength, .patterns = patterns, .samples = samples});

    ctx.report.group("Stored patterns", patterns);
    file.seek(kHeaderBytes);
    for (int p = 0; p < patterns; ++p) {
        if (file.tell() & 1) file.skip(1);
        file.skip(kPatternHeaderBytes);
        for (int k = 0; k < kChannels; ++k) readChannel(file, m, p, k);
        ctx.report.step();
    }
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
