// Digital Illusions modules: a sample count and the addresses of the order
// list, the patterns and the sample data; 8-byte sample records (loop
// start in bytes, no finetune); orders up to 0xFF; patterns of 1- to
// 3-byte events (0xFF for an empty one, the parameter only when bit 7 of
// the first byte says so).
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kFixedBytes = 14;   // the count and the three addresses
constexpr int kRecordBytes = 8;
constexpr std::uint8_t kEmpty = 0xFF;
constexpr std::uint8_t kOrderEnd = 0xFF;
constexpr int kMaxVolume = 64;

struct DiHeader {
    int sampleCount = 0;
    std::uint32_t orderAt = 0;
    std::uint32_t patternDataAt = 0;
    std::uint32_t sampleDataAt = 0;
};

DiHeader readDiHeader(Reader& file) {
    DiHeader h;
    h.sampleCount = file.u16be();
    h.orderAt = file.u32be();
    h.patternDataAt = file.u32be();
    h.sampleDataAt = file.u32be();
    return h;
}

// The loop start goes into the word field unchanged; loadDi makes up for that with a
// loopStartScale of 1. The skipped byte leaves the finetune at its default.
SampleRecord readDiSample(Reader& file) {
    SampleRecord s;
    s.lengthWords = file.u16be();
    file.skip(1);
    s.volume = file.u8();
    s.loopStartWords = file.u16be();   // in bytes here
    s.loopLengthWords = file.u16be();
    return s;
}

// The first byte holds the parameter flag in bit 7, the instrument in bits 2 to 6 and the top two
// bits of the note index. 0x85 0x3C gives note index 19, instrument 1 and command 0xC, with the
// parameter in a third byte. The empty mark must be tested before the second byte is read, since
// it stands alone.
Event readDiEvent(Reader& file) {
    Event e;
    const std::uint8_t a = file.u8();
    if (a == kEmpty) return e;
    const std::uint8_t b = file.u8();
    e.note = noteFromIndex(((a & 3) << 4) | (b >> 4));
    e.instrument = static_cast<std::uint8_t>((a >> 2) & 0x1F);
    const std::uint8_t param = (a & 0x80) ? file.u8() : 0;
    setProtrackerCommand(e, b & 0x0F, param);
    return e;
}

}  // namespace

int loadDi(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    const DiHeader h = readDiHeader(file);
    if (file.shortRead() || h.sampleCount == 0 || h.sampleCount > kSamples) return ld::NotThisFormat;
    std::vector<SampleRecord> samples;
    for (int i = 0; i < h.sampleCount; ++i) {
        SampleRecord s = readDiSample(file);
        if (s.volume > kMaxVolume) return ld::NotThisFormat;
        samples.push_back(s);
    }
    // The pattern count is not stored: it follows from the gap between the sample records and the
    // order list, at two bytes per pattern. With 2 samples the gap starts at 30, so an order list
    // at 50 means 10 patterns. An empty or odd gap is refused.
    const std::uint64_t tablesAt = kFixedBytes + kRecordBytes * static_cast<std::uint64_t>(h.sampleCount);
    if (file.shortRead() || h.orderAt <= tablesAt || (h.orderAt - tablesAt) % 2 != 0) return ld::NotThisFormat;
    const int patterns = static_cast<int>((h.orderAt - tablesAt) / 2);
    if (patterns > kMaxOrders || h.patternDataAt <= h.orderAt || h.sampleDataAt < h.patternDataAt) return ld::NotThisFormat;
    // No mark identifies the format, so the sample data must end exactly at the end of the file.
    if (file.size() != h.sampleDataAt + totalSampleBytes(samples)) return ld::NotThisFormat;

    file.seek(h.orderAt);
    std::vector<std::uint8_t> orders;
    // An order that leaves the reader at the pattern data is refused, because the end mark must
    // still fit before it.
    for (std::uint8_t o = file.u8(); o != kOrderEnd; o = file.u8()) {
        if (o >= patterns || orders.size() == kMaxOrders || file.tell() >= h.patternDataAt) return ld::NotThisFormat;
        orders.push_back(o);
    }
    if (orders.empty()) return ld::NotThisFormat;

    const int songLength = static_cast<int>(orders.size());
    m.header.instrumentCount = h.sampleCount;
    m.header.sampleCount = h.sampleCount;
    startPackedSong(ctx, {.type = "Digital Illusions", .orders = orders, .songLength = songLength, .patterns = patterns,
                          .samples = samples, .rules = {.loopStartScale = 1, .fadeout = kPackerRules.fadeout}});

    ctx.report.group("Stored patterns", patterns);
    // Events vary in length, so they can only be decoded in sequence, row by row and channel by
    // channel.
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < kRows; ++row)
            for (int k = 0; k < kChannels; ++k) eventAt(m, p, row, k) = readDiEvent(file);
        ctx.report.step();
    }
    file.seek(h.sampleDataAt);
    finishPackedSong(ctx, {.minBytes = 2});
    return ld::Loaded;
}

}  // namespace trv
