// DIGI Booster modules: a 1572-byte header with 31 samples, 64-row patterns
// of Protracker events stored plain (channel by channel) or packed (row by
// row, a bit mask per row names the channels that have an event), then the
// sample data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "base/saturate.h"
#include "formats/amiga/commands.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kSamples = 31;
constexpr int kRows = 64;
constexpr int kMaskChannels = 8;   // the row mask has one bit per channel
constexpr std::size_t kMaxOrders = 256;
constexpr std::string_view kSignature = "DIGI Booster module";

struct DigiHeader {
    std::string version;          // 4 bytes
    int channels = 0;
    bool packedPatterns = false;
    int lastPattern = 0;          // pattern count - 1
    int lastOrder = 0;            // song length - 1
    // The 128 orders and the bytes after them: a song of more than 128
    // orders reads on into the sample lengths, as they lie in the header.
    std::array<std::uint8_t, kMaxOrders> orders{};
    std::array<std::uint32_t, kSamples> lengths{};
    std::array<std::uint32_t, kSamples> loopStarts{};
    std::array<std::uint32_t, kSamples> loopLengths{};
    std::array<std::uint8_t, kSamples> volumes{};
    std::array<std::uint8_t, kSamples> finetunes{};
    std::string title;            // 32 bytes
    std::array<std::string, kSamples> names;   // 30 bytes each
};
constexpr std::uint64_t kHeaderBytes = 1572;

DigiHeader readHeader(Reader& file) {
    DigiHeader h;
    file.seek(0);
    file.skip(20);   // signature
    h.version = file.text(4);
    file.skip(1);
    h.channels = file.u8();
    h.packedPatterns = file.u8() != 0;
    file.skip(19);
    h.lastPattern = file.u8();
    h.lastOrder = file.u8();
    const std::uint64_t ordersAt = file.tell();
    file.read(h.orders.data(), h.orders.size());
    file.seek(ordersAt + 128);
    for (auto& v : h.lengths) v = file.u32be();
    for (auto& v : h.loopStarts) v = file.u32be();
    for (auto& v : h.loopLengths) v = file.u32be();
    file.read(h.volumes.data(), h.volumes.size());
    file.read(h.finetunes.data(), h.finetunes.size());
    h.title = file.text(32);
    for (auto& n : h.names) n = file.text(30);
    return h;
}

// DIGI Booster reads Protracker's commands but does not play the pan, and
// stops a note with E40.
constexpr CommandTable<16> kCommands = [] {
    CommandTable<16> t = kProtrackerCommands;
    t[0x8] = cmd::dropped();   // 8xx pan: not played
    return t;
}();

constexpr CommandTable<16> kExtended = [] {
    CommandTable<16> t = kProtrackerExtended;
    t[0x0] = cmd::dropped();                   // E0x filter: not played
    t[0x3] = cmd::dropped();                   // E3x glissando: not played
    t[0x4] = cmd::fixed(fx::SetVolume, 0);     // E40 stops the note
    t[0x8] = cmd::dropped();                   // E8x: not played
    return t;
}();

}  // namespace

Command digiCommand(unsigned stored, std::uint8_t param) {
    // Only E40 stops the note; E41 to E4F leave it playing.
    if (stored == 0xE && (param >> 4) == 0x4 && (param & 0x0F) != 0) return {};
    return withExtended(withoutSlideMemory(translateCommand(kCommands, stored, param)), kExtended);
}

namespace {

void buildInstruments(Module& m, const DigiHeader& h, LoadReport& report) {
    m.allocateInstruments();
    report.table({2}, "     Sample name                    Len  LBeg LEnd L Vol\n",
                 {"[%2X]", " %-30.30s", " %04x", " %04x", " %04x", " %c", " V%02x", "\n"});
    for (int i = 0; i < kSamples; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        Sample& s = m.samples[idx];
        s.length = saturate(h.lengths[idx]);
        s.loopStart = saturate(h.loopStarts[idx]);
        s.loopEnd = saturate(std::uint64_t{h.loopStarts[idx]} + h.loopLengths[idx]);
        s.flags = s.loopEnd > 0 ? smp::Loop : 0;

        Instrument& ins = m.instruments[idx];
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = cleanedName(h.names[idx]);
        s.name = ins.name;
        SubInstrument sub;
        sub.volume = h.volumes[idx];
        // DIGI Booster keeps Protracker's finetune nibble; read unscaled,
        // a finetune of 8 (a semitone down) would play 1/16 semitone up.
        sub.finetune = protracker::finetuneNibble(h.finetunes[idx]);
        sub.pan = 128;
        sub.sampleIndex = i;
        ins.subInstruments.assign(1, sub);
        if (!ins.name.empty() || s.length > 1)
            report.row({i, ins.name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', sub.volume});
    }
}

void readEvent(Reader& file, Module& m, int pattern, int channel, int row) {
    std::array<std::uint8_t, 4> raw{};
    file.read(raw.data(), raw.size());
    Event e = decodeProtrackerEvent(std::span<const std::uint8_t, 4>(raw));
    const Command command = digiCommand(raw[2] & 0x0F, raw[3]);
    e.effect = command.effect;
    e.param = command.param;
    const int channels = m.header.channelCount;
    m.tracks[static_cast<std::size_t>(pattern * channels + channel)].events[static_cast<std::size_t>(row)] = e;
}

// One pattern at the cursor. Returns the events the stored size promised
// but the pattern did not read (16-bit, as the tracker counts them).
std::uint16_t readPattern(Reader& file, Module& m, int pattern, bool packed) {
    const int channels = m.header.channelCount;
    // Only eight channels have a bit in the mask, and the tracker plays no more.
    const int played = std::min(channels, kMaskChannels);
    if (!packed) {
        // A plain pattern is stored a channel at a time: the 64 rows of
        // channel 0, then those of channel 1, and so on, as DIGI Booster
        // keeps its tracks. Channels past the eighth are stepped over so
        // that the next pattern starts where it lies.
        for (int c = 0; c < played; ++c)
            for (int row = 0; row < kRows; ++row) readEvent(file, m, pattern, c, row);
        const int unread = (channels - played) * kRows;
        file.skip(static_cast<std::int64_t>(unread) * 4);
        return static_cast<std::uint16_t>(unread);
    }
    // A packed pattern is stored a row at a time: each row's mask names the
    // channels that have an event, and their events follow in channel order.
    const int size = file.u16be();
    auto w = static_cast<std::uint16_t>((size - kRows) >> 2);
    std::array<std::uint8_t, kRows> masks;
    file.read(masks.data(), masks.size());
    for (int row = 0; row < kRows; ++row) {
        const int present = masks[static_cast<std::size_t>(row)];
        for (int c = 0; c < played; ++c) {
            if ((present & (0x80 >> c)) == 0) continue;
            readEvent(file, m, pattern, c, row);
            --w;
        }
    }
    return w;
}

}  // namespace

int loadDigi(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    Options& opt = ctx.options;
    auto& head = m.header;

    file.seek(0);
    resetHeader(head);
    // The signature's 19 characters; the byte after them is not looked at.
    if (!file.bytesAtIs(0, kSignature)) return ld::NotThisFormat;
    const DigiHeader h = readHeader(file);
    // The Module has 64 channels.
    if (h.channels > kMaxChannels) return ld::Damaged;

    head.instrumentCount = head.sampleCount = kSamples;
    head.patternCount = h.lastPattern + 1;
    head.channelCount = h.channels;
    head.trackCount = head.channelCount * head.patternCount;
    head.songLength = h.lastOrder + 1;
    head.flags |= hdr::AmigaRange;

    opt.moduleName = h.title;
    char type[32];
    std::snprintf(type, sizeof type, "DIGI Booster %-4.4s", h.version.c_str());
    opt.moduleType = type;
    ctx.report.header(opt, head.songLength, {}, {});
    std::copy_n(h.orders.begin(), head.songLength, m.orders.begin());

    buildInstruments(m, h, ctx.report);

    m.allocatePatterns();
    ctx.report.group("Stored patterns", head.patternCount);
    file.seek(kHeaderBytes);
    for (int p = 0; p < head.patternCount; ++p) {
        Pattern& pattern = m.patterns[static_cast<std::size_t>(p)];
        pattern.rows = kRows;
        pattern.trackIndex.resize(static_cast<std::size_t>(head.channelCount));
        for (int c = 0; c < head.channelCount; ++c) {
            pattern.trackIndex[static_cast<std::size_t>(c)] = p * head.channelCount + c;
            m.tracks[static_cast<std::size_t>(p * head.channelCount + c)] = Track(kRows);
        }
        const std::uint16_t w = readPattern(file, m, p, h.packedPatterns);
        if (w != 0) ctx.report.text({0}, "WARNING! Corrupted file (w = %d)", w);
        ctx.report.step();
    }

    ctx.report.group("Stored samples ", head.sampleCount, true);
    for (int i = 0; i < kSamples; ++i) {
        const int sampleIndex = m.instruments[static_cast<std::size_t>(i)].subInstruments[0].sampleIndex;
        ingestFromFile(ctx, file, sampleIndex, m.samples[static_cast<std::size_t>(sampleIndex)]);
        ctx.report.step();
    }
    ctx.report.end();
    return ld::Loaded;
}

}  // namespace trv
