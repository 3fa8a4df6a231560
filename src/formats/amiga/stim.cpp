// Slamtilt modules: a big-endian header with the order list and one file
// offset per pattern; four-channel patterns stored channel by channel, with
// runs of empty rows packed into one byte; then the samples, each behind an
// 8-byte header of its own. Samples have no names.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/packed_song.h"
#include "formats/common/pattern_layout.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/sample_loop.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kOrderBytes = 128;
constexpr int kPatternSlots = 64;         // pattern offsets the header holds
constexpr std::uint64_t kPatternBase = 20;   // pattern offsets count from here
constexpr std::uint64_t kHeaderBytes = 406;
constexpr int kNoteBase = 35;             // note field 1 is the Module's note 36
constexpr std::uint8_t kSkipBit = 0x80;

struct StimHeader {
    std::array<char, 4> signature{};      // "STIM"
    std::uint32_t sampleArea = 0;         // file offset of the sample offset table
    int sampleCount = 0;
    int songLength = 0;
    int patternCount = 0;
    std::array<std::uint8_t, kOrderBytes> orders{};
    std::array<std::uint32_t, kPatternSlots> patternOffsets{};
};

StimHeader readHeader(Reader& file) {
    StimHeader h;
    file.read(h.signature.data(), h.signature.size());
    h.sampleArea = file.u32be();
    file.skip(8);
    h.sampleCount = file.u16be();
    h.songLength = file.u16be();
    h.patternCount = file.u16be();
    file.read(h.orders.data(), h.orders.size());
    for (auto& offset : h.patternOffsets) offset = file.u32be();
    return h;
}

// A stored event: bits 0-4 of a the instrument, bits 5-6 of a and 6-7 of b
// the command, bits 0-5 of b the note, c the parameter.
Event decodeEvent(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    Event e;
    const int n = b & 0x3F;
    e.note = n != 0 ? noteInRange(n + kNoteBase) : note::None;
    e.instrument = a & 0x1F;
    // Slamtilt numbers its commands as Protracker does.
    setProtrackerCommand(e, ((b >> 4) & 0x0C) | (a >> 5), c);
    return e;
}

// One channel's 64 rows: an event takes three bytes, a byte with bit 7 set
// skips that many rows beyond the current one.
void readChannel(Reader& file, Track& track) {
    int row = 0;
    while (row < kRows && !file.eof()) {
        const std::uint8_t a = file.u8();
        if (a & kSkipBit) {
            row += (a & 0x7F) + 1;
            continue;
        }
        const std::uint8_t b = file.u8();
        const std::uint8_t c = file.u8();
        track.events[static_cast<std::size_t>(row)] = decodeEvent(a, b, c);
        ++row;
    }
}

void readPatterns(LoadContext& ctx, const StimHeader& h) {
    Module& m = ctx.module;
    layOutPatterns(m, kRows);
    ctx.report.group("Stored patterns", m.header.patternCount);
    for (int p = 0; p < m.header.patternCount; ++p) {
        ctx.file.seek(h.patternOffsets[static_cast<std::size_t>(p)] + kPatternBase);
        for (int c = 0; c < kChannels; ++c)
            readChannel(ctx.file, m.tracks[static_cast<std::size_t>(trackOf(m, p, c))]);
        ctx.report.step();
    }
}

// The samples, each behind the 8-byte record that describes it
// (Protracker's, finetune a nibble).
struct StoredSamples {
    std::vector<protracker::SampleRecord> records;
    std::vector<std::uint64_t> dataAt;
};

StoredSamples locateSamples(Reader& file, const StimHeader& h) {
    StoredSamples samples;
    file.seek(static_cast<std::uint64_t>(h.sampleArea) + 4 * static_cast<std::uint64_t>(h.sampleCount));
    for (int j = 0; j < h.sampleCount; ++j) {
        const protracker::SampleRecord rec = protracker::readShortSampleRecord(file, protracker::StoredFinetune::LowNibble);
        samples.records.push_back(rec);
        samples.dataAt.push_back(file.tell());
        file.skip(2 * static_cast<std::int64_t>(rec.lengthWords));
    }
    return samples;
}

void readSamples(LoadContext& ctx, const StoredSamples& stored) {
    Module& m = ctx.module;
    protracker::buildInstruments(m, stored.records, protracker::kPackerRules);
    // A row per sample between the dots of the "Stored samples" line.
    ctx.report.table({2}, {}, {"\n[%2X]", " %04x", " %04x", " %04x", " %c", " V%02x", " %+d", " "});
    protracker::forEachSample(ctx, 0, [&](int j, const Sample& s) {
        const protracker::SampleRecord& rec = stored.records[static_cast<std::size_t>(j)];
        if (s.length > 2)
            ctx.report.row({j, s.length, s.loopStart, s.loopEnd, rec.loopLengthWords > 1 ? 'L' : ' ', rec.volume,
                            rec.finetune});
        ctx.file.seek(stored.dataAt[static_cast<std::size_t>(j)]);
        ingestFromFile(ctx, ctx.file, j, s);
        return true;
    });
}

}  // namespace

int loadStim(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    file.seek(0);
    resetHeader(m.header);
    const StimHeader h = readHeader(file);
    if (std::string_view(h.signature.data(), h.signature.size()) != "STIM") return ld::NotThisFormat;

    // The header holds 128 orders and 64 pattern offsets; every pattern and
    // the sample headers must start inside the file.
    if (!fits(file, 0, kHeaderBytes) || h.songLength > kOrderBytes || h.patternCount > kPatternSlots)
        return ld::Damaged;
    for (int p = 0; p < h.patternCount; ++p)
        if (!fits(file, h.patternOffsets[static_cast<std::size_t>(p)] + kPatternBase, 1)) return ld::Damaged;
    constexpr std::uint64_t kTableEntry = 4, kSampleHeader = 8;
    if (!fits(file, h.sampleArea, (kTableEntry + kSampleHeader) * static_cast<std::uint64_t>(h.sampleCount)))
        return ld::Damaged;

    m.header.songLength = h.songLength;
    m.header.patternCount = h.patternCount;
    m.header.instrumentCount = m.header.sampleCount = h.sampleCount;
    m.header.trackCount = h.patternCount * kChannels;
    std::copy_n(h.orders.begin(), h.songLength, m.orders.begin());

    protracker::announce(ctx, "Slamtilt", {});
    readPatterns(ctx, h);
    const auto stored = locateSamples(file, h);
    readSamples(ctx, stored);
    protracker::setAmigaRange(m);
    return ld::Loaded;
}

}  // namespace trv
