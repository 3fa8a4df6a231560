// ProRunner 2.0 modules: the 8-byte sample records after the mark "SNT!",
// and patterns of compact events: one byte for an empty event or for a
// repeat of the last full event (of any channel), three for a full one.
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

constexpr int kHeaderBytes = 770;
constexpr int kSampleOffset = 8;
constexpr int kSongLengthOffset = 256;
constexpr int kOrderOffset = 258;
constexpr std::uint8_t kRepeatBits = 0xC0;

class Pru2Events {
public:
    Event next(Reader& file) {
        const std::uint8_t a = file.u8();
        if ((a & kRepeatBits) == kRepeatBits) return last_;
        if (a & 0x80) return Event{};
        const std::uint8_t b = file.u8();
        const std::uint8_t d = file.u8();
        Event e;
        e.note = noteFromIndex((a & 0x3E) >> 1);
        e.instrument = static_cast<std::uint8_t>(((b & 0xF0) >> 3) | (a & 1));
        setProtrackerCommand(e, b & 0x0F, d);
        last_ = e;
        return e;
    }

private:
    Event last_;
};

}  // namespace

int loadPru2(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes) || !file.bytesAtIs(0, "SNT!")) return ld::NotThisFormat;
    const int songLength = file.at(kSongLengthOffset);
    const auto orders = file.span(kOrderOffset, kMaxOrders);
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(orders, songLength);
    // Every event takes at least one byte.
    if (!fits(file, kHeaderBytes, static_cast<std::uint64_t>(patterns) * kRows * kChannels)) return ld::NotThisFormat;

    file.seek(kSampleOffset);
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));

    startPackedSong(ctx, {.type = "ProRunner v2", .orders = orders, .songLength = songLength, .patterns = patterns, .samples = samples});

    file.seek(kHeaderBytes);
    Pru2Events events;
    ctx.report.group("Stored patterns", patterns);
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < kRows; ++row)
            for (int k = 0; k < kChannels; ++k) eventAt(m, p, row, k) = events.next(file);
        ctx.report.step();
    }
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
