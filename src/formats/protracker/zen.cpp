// Zen Packer modules: a header with the address of the order table and
// 16-byte sample records holding sample and loop addresses, then the
// patterns as lists of (row and channel, event) units ending in 0xFF, the
// order table of pattern addresses closed by 0xFFFFFFFF, and the samples
// at their addresses.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

// Checks the header, the sample addresses, the order table and the file size, then turns pattern
// addresses into pattern numbers and unpacks the patterns. patternStarts walks the packed patterns
// once to find where each begins, and the order addresses are looked up in that list. The later
// decoding loop walks the same units in the same order from the same offset, so its pattern p is
// the one at starts[p]. Samples are located by their stored addresses, not by following the
// patterns.
constexpr int kHeaderBytes = 502;
constexpr std::uint32_t kOrderEnd = 0xFFFFFFFF;
constexpr std::uint8_t kPatternEnd = 0xFF;
constexpr int kFinetuneStep = 72;
constexpr int kSizeSlack = 17;
constexpr int kCountedWords = 8;   // the size test counts only samples longer than this

struct ZenSample {
    SampleRecord sample;
    std::uint32_t address = 0;
    std::uint32_t loopAddress = 0;
};

ZenSample readZenSample(Reader& file) {
    ZenSample s;
    // Integer division rounds toward zero: -144 gives -2 and -100 gives -1.
    s.sample.finetune = file.s16be() / kFinetuneStep;
    s.sample.volume = file.u16be();
    s.sample.lengthWords = file.u16be();
    s.sample.loopLengthWords = file.u16be();
    s.address = file.u32be();
    s.loopAddress = file.u32be();
    return s;
}

Event decodeZen(std::span<const std::uint8_t, kEventBytes> b) {
    Event e;
    // Byte 0 is the cell's position and is left to the caller. In byte 1 the lowest bit is the
    // instrument's fifth bit and the note index sits above it: 49 3C gives index 36, instrument 16
    // + 3 = 19 and effect 0xC.
    e.note = noteFromIndex((b[1] >> 1) & 0x3F);
    e.instrument = static_cast<std::uint8_t>(((b[1] << 4) & 0x10) | (b[2] >> 4));
    e.effect = static_cast<std::uint8_t>(b[2] & 0x0F);
    e.param = b[3];
    return e;
}

// Where each pattern starts, when all of them end (in their 0xFF unit)
// before the order table; empty otherwise.
std::vector<std::uint64_t> patternStarts(const Reader& file, int patterns, std::uint64_t orderTable) {
    std::vector<std::uint64_t> starts;
    std::uint64_t at = kHeaderBytes;
    for (int p = 0; p < patterns; ++p) {
        starts.push_back(at);
        while (at + kEventBytes <= orderTable && file.at(at) != kPatternEnd) at += kEventBytes;
        // The walk reached the order table without an end unit. The caller can take an empty list
        // as failure because it asks for at least one pattern.
        if (at + kEventBytes > orderTable) return {};
        // The end unit is four bytes like the others, so a pattern of three units at 502 puts the
        // next at 514.
        at += kEventBytes;
    }
    return starts;
}

}  // namespace

int loadZen(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;
    const std::uint64_t orderTable = file.u32be();
    // Stored as one less than the count, so it can reach 256 and needs the upper limit tested
    // below.
    const int patterns = file.u8() + 1;
    const int songLength = file.u8();
    std::vector<ZenSample> records;
    std::vector<SampleRecord> samples;
    std::uint64_t counted = 0;
    for (int i = 0; i < kSamples; ++i) {
        ZenSample z = readZenSample(file);
        if (z.sample.lengthWords > 0) {
            // The order test comes first because the subtraction is unsigned. Empty slots skip
            // these tests, whatever their addresses hold.
            if (z.loopAddress < z.address || (z.loopAddress - z.address) % 2 != 0) return ld::NotThisFormat;
            if (!fits(file, z.address, z.sample.bytes())) return ld::NotThisFormat;
            z.sample.loopStartWords = static_cast<int>(std::min<std::uint64_t>((z.loopAddress - z.address) / 2, 0xFFFF));
        }
        if (z.sample.lengthWords > kCountedWords) counted += z.sample.bytes();
        records.push_back(z);
        samples.push_back(z.sample);
    }
    if (songLength == 0 || songLength > kMaxOrders || patterns > kMaxOrders || orderTable < kHeaderBytes) return ld::NotThisFormat;
    const std::uint64_t orderEnd = orderTable + 4 * static_cast<std::uint64_t>(songLength);
    // The extra 4 bytes are the end mark, read right after the last order.
    if (!fits(file, orderTable, orderEnd - orderTable + 4)) return ld::NotThisFormat;
    Reader table = file.sub(orderTable, orderEnd - orderTable + 4);
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < songLength; ++i) offsets.push_back(table.u32be());
    if (table.u32be() != kOrderEnd) return ld::NotThisFormat;
    const std::uint64_t expected = orderEnd + 4 + counted;
    const std::uint64_t size = file.size();
    // The sizes are unsigned, so the smaller is taken from the larger. A difference of up to 16
    // bytes either way passes.
    if ((size > expected ? size - expected : expected - size) >= kSizeSlack) return ld::NotThisFormat;

    // Every order names the start of one of the patterns.
    const std::vector<std::uint64_t> starts = patternStarts(file, patterns, orderTable);
    if (starts.empty()) return ld::NotThisFormat;
    std::vector<std::uint8_t> orders;
    for (std::uint32_t o : offsets) {
        // An address inside a pattern is refused; only an exact start has a number.
        const auto it = std::find(starts.begin(), starts.end(), o);
        if (it == starts.end()) return ld::NotThisFormat;
        orders.push_back(static_cast<std::uint8_t>(it - starts.begin()));
    }

    startPackedSong(ctx, {.type = "Zen Packer", .orders = orders, .songLength = songLength, .patterns = patterns, .samples = samples});

    ctx.report.group("Stored patterns", patterns);
    file.seek(kHeaderBytes);
    for (int p = 0; p < patterns; ++p) {
        std::array<std::uint8_t, kEventBytes> unit{};
        do {
            file.read(unit.data(), unit.size());
            // Position 0x0A is row 2, channel 2. The end unit carries an event as well: 0xFF is
            // row 63, channel 3, the last cell, which is why the test comes after decoding.
            eventAt(m, p, unit[0] / kChannels, unit[0] % kChannels) = decodeZen(unit);
        } while (unit[0] != kPatternEnd && !file.eof());
        ctx.report.step();
    }
    std::vector<std::uint64_t> dataAt;
    // One address per slot, in slot order, empty slots included.
    for (const ZenSample& z : records) dataAt.push_back(z.address);
    finishPackedSong(ctx, {.minBytes = 4, .dataAt = dataAt});
    return ld::Loaded;
}

}  // namespace trv
