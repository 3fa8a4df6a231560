// Scream Tracker 2 modules: 4 channels, 31 one-sample instruments, 64-row
// patterns of 4-byte events (a few note bytes stand alone), 8-bit signed
// samples after the patterns.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "formats/formats.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/pattern_layout.h"
#include "formats/screamtracker/scream2_commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kInstruments = 31;
constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kOrders = 128;
constexpr int kNoLoop = 0xFFFF;
// Scream Tracker 2 tuned its middle-C rates against 8448 Hz.
constexpr int kStmTuning = 8448;
constexpr int kC4Rate = 8363;

struct StmHeader {
    std::string songName;   // 20 bytes
    std::string tag;        // "!Scream!" or "BMOD2STM"
    int fileType = 0;       // 2: module
    int versionMajor = 0;
    int versionMinor = 0;
    int tempo = 0;          // high nibble: speed
    int patternCount = 0;
};

struct StmInstrumentRecord {
    std::string name;       // 12 bytes
    int length = 0;
    int loopStart = 0;
    int loopEnd = 0;        // 0xFFFF: no loop
    int volume = 0;
    int middleCRate = 0;
};

StmHeader readHeader(Reader& file) {
    StmHeader h;
    file.seek(0);
    h.songName = file.text(20);
    const auto tag = file.bytes(8);
    h.tag.assign(tag.begin(), tag.end());
    file.skip(1);   // end-of-text mark
    h.fileType = file.u8();
    h.versionMajor = file.u8();
    h.versionMinor = file.u8();
    h.tempo = file.u8();
    h.patternCount = file.u8();
    file.skip(14);  // global volume and reserved bytes
    return h;
}

StmInstrumentRecord readInstrumentRecord(Reader& file) {
    StmInstrumentRecord r;
    r.name = file.text(12);
    file.skip(4);   // id, disk and memory segment
    r.length = file.u16le();
    r.loopStart = file.u16le();
    r.loopEnd = file.u16le();
    r.volume = file.u8();
    file.skip(1);
    r.middleCRate = file.u16le();
    file.skip(6);
    return r;
}

bool isStm(const StmHeader& h) {
    return (h.tag == "!Scream!" || h.tag == "BMOD2STM") && h.fileType == 2 && h.versionMajor != 0;
}

// One event; the note bytes 0xFB..0xFD stand alone.
Event readEvent(Reader& file) {
    Event e;
    const std::uint8_t n = file.u8();
    if (n >= 0xFB && n <= 0xFD) return e;
    const std::uint8_t b1 = file.u8();
    const std::uint8_t b2 = file.u8();
    const std::uint8_t b3 = file.u8();
    e.note = (n == 0xFF || n == 0x00) ? note::None : scream2::convertNote(n);
    e.instrument = b1 >> 3;
    const int volume = (b1 & 7) + ((b2 & 0xF0) >> 1);
    e.volume = volume > 64 ? 0 : static_cast<std::uint8_t>(volume + 1);
    const Command c = scream2::translate(scream2::Layout::Stm, b2 & 0x0F, b3);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

void reportSampleTable(LoadReport& report, const Module& module, const std::array<StmInstrumentRecord, kInstruments>& recs) {
    report.table({2}, "     Sample name    Len  LBeg LEnd L Vol C2Spd\n",
                 {"[%2X]", " %-14.14s", " %04x", " %04x", " %04x", " %c", " V%02x", " %5d", "\n"});
    for (int i = 0; i < kInstruments; ++i) {
        const auto& r = recs[static_cast<std::size_t>(i)];
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        const std::string& name = module.instruments[static_cast<std::size_t>(i)].name;
        if (name.empty() && s.length <= 1) continue;
        report.row({i, name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', r.volume, r.middleCRate});
    }
}

}  // namespace

int loadStm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const StmHeader h = readHeader(file);
    if (!isStm(h)) return ld::NotThisFormat;

    hdr.patternCount = h.patternCount;
    hdr.trackCount = h.patternCount * kChannels;
    hdr.initialSpeed = h.tempo >> 4;
    hdr.channelCount = kChannels;
    hdr.instrumentCount = hdr.sampleCount = kInstruments;
    opt.c4Rate = kC4Rate;
    opt.moduleName = h.songName;
    opt.moduleType = "!Scream! (STM)";
    char tracker[48];
    std::snprintf(tracker, sizeof tracker, h.tag == "BMOD2STM" ? "BMOD2STM (%d.%02d)" : "Scream Tracker %d.%02d",
                  h.versionMajor, h.versionMinor);
    ctx.report.header(opt, 0, tracker, {});

    module.allocateInstruments();
    std::array<StmInstrumentRecord, kInstruments> recs;
    for (int i = 0; i < kInstruments; ++i) {
        const StmInstrumentRecord r = readInstrumentRecord(file);
        recs[static_cast<std::size_t>(i)] = r;
        Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        Sample& s = module.samples[static_cast<std::size_t>(i)];
        SubInstrument& sub = oneSampleInstrument(ins, i, r.volume);
        s.length = r.length;
        s.loopStart = r.loopStart;
        s.loopEnd = r.loopEnd == kNoLoop ? 0 : r.loopEnd;
        s.flags = s.loopEnd > 0 ? smp::Loop : 0;
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = cleanedName(r.name);
        s.name = ins.name;
        setMiddleCRate(sub, r.middleCRate * kC4Rate / kStmTuning);
    }
    reportSampleTable(ctx.report, module, recs);

    const auto orders = file.bytes(kOrders);
    const auto firstUnplayable = std::find_if(orders.begin(), orders.end(), [&](std::uint8_t o) { return o >= h.patternCount; });
    hdr.songLength = static_cast<int>(firstUnplayable - orders.begin());
    std::copy(orders.begin(), firstUnplayable, module.orders.begin());
    ctx.report.text({1}, "Module length  : %d patterns\n", hdr.songLength);

    layOutPatterns(module, kRows);
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        for (int row = 0; row < kRows; ++row)
            for (int c = 0; c < kChannels; ++c)
                module.tracks[static_cast<std::size_t>(trackOf(module, k, c))].events[static_cast<std::size_t>(row)] =
                    readEvent(file);
        ctx.report.step();
    }

    ctx.report.group("Stored samples ", kInstruments, true);
    for (int i = 0; i < kInstruments; ++i) {
        ingestFromFile(ctx, file, i, module.samples[static_cast<std::size_t>(i)]);
        ctx.report.step();
    }
    ctx.report.end();

    opt.flags |= flags::PortaSwitchesInstrument | flags::SlidesOnFirstTick | flags::KeepChannelOnMissingInstrument |
                 flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    return ld::Loaded;
}

}  // namespace trv
