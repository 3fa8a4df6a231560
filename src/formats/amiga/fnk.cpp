// Funktracker modules: a little-endian header of 64 instruments, an order
// list ended by 0xFF and a break row for each pattern, then patterns of
// 3-byte events and the sample data. Only notes and instruments are taken
// from the events, each note at its instrument's volume; the effect columns
// are not played. Every pattern ends at its break row.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/saturate.h"
#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/pattern_layout.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kInstruments = 64;
constexpr int kOrderBytes = 256;
constexpr int kBreakRows = 128;        // one per pattern the header can describe
constexpr int kRows = 64;
constexpr int kEventBytes = 3;
constexpr int kDefaultChannels = 8;
constexpr std::uint8_t kOrderEnd = 0xFF;
constexpr int kLastNote = 60;          // note fields 61..63 leave the event empty
constexpr int kNoteBase = 25;          // note field 0 is the Module's note 25
constexpr int kBreakChannel = 1;
constexpr int kMaxVolume = 256;
constexpr std::uint64_t kHeaderBytes = 2449;

struct FnkInstrument {
    std::string name;                  // 19 bytes, cleaned
    std::int32_t loopStart = -1;       // bytes; -1: no loop
    std::uint32_t length = 0;          // bytes
    int volume = 0;                    // 0..255
    int pan = 0;                       // 0..255
};

struct FnkHeader {
    std::array<char, 4> signature{};   // "Funk"
    std::array<std::uint8_t, 4> info{};   // the last byte holds the tempo offset
    std::array<char, 2> format{};      // "F2"
    std::array<char, 2> channelDigits{};
    std::array<std::uint8_t, kOrderBytes> orders{};
    std::array<std::uint8_t, kBreakRows> breakRows{};
    std::array<FnkInstrument, kInstruments> instruments;
};

FnkInstrument readInstrument(Reader& file) {
    FnkInstrument i;
    i.name = cleanedName(file.text(19));
    i.loopStart = file.s32le();
    i.length = file.u32le();
    i.volume = file.u8();
    i.pan = file.u8();
    file.skip(3);
    return i;
}

FnkHeader readHeader(Reader& file) {
    FnkHeader h;
    file.read(h.signature.data(), h.signature.size());
    file.read(h.info.data(), h.info.size());
    file.skip(4);
    file.read(h.format.data(), h.format.size());
    file.read(h.channelDigits.data(), h.channelDigits.size());
    file.skip(1);
    file.read(h.orders.data(), h.orders.size());
    file.read(h.breakRows.data(), h.breakRows.size());
    for (auto& ins : h.instruments) ins = readInstrument(file);
    return h;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int channelsOf(const FnkHeader& h) {
    const auto& d = h.channelDigits;
    if (!isDigit(d[0]) || !isDigit(d[1])) return kDefaultChannels;
    return (d[0] - '0') * 10 + (d[1] - '0');
}

// The last info byte, halved: 0..63 speed the song up from 125, 64..127
// slow it down by their low six bits.
int tempoOf(const FnkHeader& h) {
    const int t = h.info[3] >> 1;
    return t < 64 ? 125 + t : 125 - (t & 0x3F);
}

void buildInstruments(Module& m, LoadReport& report, const FnkHeader& h) {
    protracker::startSampleTable(report, {.nameWidth = 20, .last = " P%02x"});
    m.allocateInstruments();
    for (int i = 0; i < kInstruments; ++i) {
        const FnkInstrument& rec = h.instruments[static_cast<std::size_t>(i)];
        Sample& s = m.samples[static_cast<std::size_t>(i)];
        s.length = saturate(rec.length);
        // Only -1 is written for "no loop"; any other negative start cannot be one either.
        const bool loop = rec.loopStart >= 0;
        s.loopStart = loop ? rec.loopStart : 0;
        s.loopEnd = s.length;
        s.flags = loop ? smp::Loop : 0;

        Instrument& ins = m.instruments[static_cast<std::size_t>(i)];
        ins.name = rec.name;
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        oneSampleInstrument(ins, i, rec.volume).pan = rec.pan;
        if (!rec.name.empty() || s.length > 2) protracker::sampleRow(report, i, rec.name, s, loop, rec.volume, rec.pan);
    }
}

// Note, instrument and the instrument's volume; the effect nibble and its
// parameter are dropped.
void applyEvent(const FnkHeader& h, std::span<const std::uint8_t, kEventBytes> b, Event& e) {
    const int n = b[0] >> 2;
    if (n > kLastNote) return;
    const int instrument = ((b[0] & 3) << 4) | (b[1] >> 4);
    e.note = static_cast<std::uint8_t>(n + kNoteBase);
    e.instrument = static_cast<std::uint8_t>(instrument + 1);
    e.volume = static_cast<std::uint8_t>(h.instruments[static_cast<std::size_t>(instrument)].volume);
}

void readPatterns(LoadContext& ctx, const FnkHeader& h) {
    Module& m = ctx.module;
    const int channels = m.header.channelCount;
    layOutPatterns(m, kRows);
    ctx.report.group("Stored patterns", m.header.patternCount);
    // With a single channel the break goes into that one.
    const int breakChannel = std::min(kBreakChannel, channels - 1);
    for (int p = 0; p < m.header.patternCount; ++p) {
        const int breakRow = h.breakRows[static_cast<std::size_t>(p)];
        if (breakRow < kRows) {
            Event& e = m.tracks[static_cast<std::size_t>(trackOf(m, p, breakChannel))]
                           .events[static_cast<std::size_t>(breakRow)];
            e.effect2 = fx::PatternBreak;
            e.param2 = 0;
        }
        for (int k = 0; k < kRows * channels; ++k) {
            std::array<std::uint8_t, kEventBytes> raw{};
            // What the file lacks stays empty: zero bytes would read as notes.
            if (ctx.file.read(raw.data(), raw.size()) < raw.size()) break;
            applyEvent(h, raw, m.tracks[static_cast<std::size_t>(trackOf(m, p, k % channels))]
                                   .events[static_cast<std::size_t>(k / channels)]);
        }
        ctx.report.step();
    }
}

void readSamples(LoadContext& ctx) {
    const Module& m = ctx.module;
    ctx.report.group("Stored samples ", m.header.sampleCount, true);
    for (int i = 0; i < kInstruments; ++i) {
        const Sample& s = m.samples[static_cast<std::size_t>(i)];
        if (s.length <= 2) continue;
        ingestFromFile(ctx, ctx.file, i, s);
        ctx.report.step();
    }
    ctx.report.end();
}

}  // namespace

int loadFnk(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    Options& o = ctx.options;
    file.seek(0);
    resetHeader(m.header);
    const FnkHeader h = readHeader(file);
    if (std::string_view(h.signature.data(), h.signature.size()) != "Funk" ||
        std::string_view(h.format.data(), h.format.size()) != "F2")
        return ld::NotThisFormat;
    if (!fits(file, 0, kHeaderBytes)) return ld::Damaged;
    const int channels = channelsOf(h);
    if (channels < 1 || channels > kMaxChannels) return ld::Damaged;

    const auto end = std::find(h.orders.begin(), h.orders.end(), kOrderEnd);
    const int songLength = static_cast<int>(end - h.orders.begin());
    // The header has break rows for 128 patterns, so no pattern lies beyond them.
    if (std::any_of(h.orders.begin(), end, [](std::uint8_t p) { return p >= kBreakRows; })) return ld::Damaged;

    m.header.channelCount = channels;
    m.header.instrumentCount = m.header.sampleCount = kInstruments;
    protracker::setOrders(m, h.orders, songLength);
    m.header.patternCount = protracker::patternCountFromOrders(h.orders, songLength);
    m.header.trackCount = channels * m.header.patternCount;
    m.header.initialSpeed = 6;
    m.header.initialTempo = tempoOf(h);

    o.moduleType = "Funktracker";
    ctx.report.header(o, m.header.songLength, {}, {});
    buildInstruments(m, ctx.report, h);
    readPatterns(ctx, h);
    readSamples(ctx);

    // Funktracker pans its channels left, right, left, right.
    for (int c = 0; c < channels; ++c) m.channels[static_cast<std::size_t>(c)].pan = c % 2 == 0 ? 0 : 255;
    o.maxVolume = kMaxVolume;
    return ld::Loaded;
}

}  // namespace trv
