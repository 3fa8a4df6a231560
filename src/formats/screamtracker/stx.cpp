// Scream Tracker 2 songs converted to the STMIK 0.2 layout: Scream
// Tracker 3 style instrument records and packed patterns reached through
// paragraph tables, Scream Tracker 2 commands, 4 channels.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/pattern_layout.h"
#include "formats/screamtracker/scream2_commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kHeaderBytes = 64;
constexpr int kInstrumentBytes = 80;
constexpr int kOrderEntryBytes = 5;
constexpr int kOrdersAfterChannelTable = 32;
// Order bytes and event instrument bytes name at most 256 of each.
constexpr int kMaxPatterns = 256;
constexpr int kMaxInstruments = 256;
constexpr int kMaxOrders = 256;
constexpr int kNoLoop = 0xFFFF;
constexpr int kStmTuning = 8448;
constexpr int kC4Rate = 8363;

std::uint64_t paragraphs(int p) { return static_cast<std::uint64_t>(p) * 16; }

struct StxHeader {
    std::string songName;         // 20 bytes
    std::string tag;              // "!Scream!" or "BMOD2STM"
    int patternSize = 0;
    int patternTable = 0;         // paragraphs
    int instrumentTable = 0;      // paragraphs
    int channelTable = 0;         // paragraphs
    int tempo = 0;                // high nibble: speed
    int patternCount = 0;
    int instrumentCount = 0;
    int orderCount = 0;
    std::string signature;        // "SCRM"
};

struct StxInstrumentRecord {
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;    // 0xFFFF: no loop
    int volume = 0;
    int middleCRate = 0;          // low 16 bits of the stored field
    std::string name;             // 28 bytes
};

StxHeader readHeader(Reader& file) {
    StxHeader h;
    file.seek(0);
    h.songName = file.text(20);
    const auto tag = file.bytes(8);
    h.tag.assign(tag.begin(), tag.end());
    h.patternSize = file.u16le();
    file.skip(2);
    h.patternTable = file.u16le();
    h.instrumentTable = file.u16le();
    h.channelTable = file.u16le();
    file.skip(5);
    h.tempo = file.u8();
    file.skip(4);
    h.patternCount = file.u16le();
    h.instrumentCount = file.u16le();
    h.orderCount = file.u16le();
    file.skip(6);
    const auto sig = file.bytes(4);
    h.signature.assign(sig.begin(), sig.end());
    return h;
}

StxInstrumentRecord readInstrumentRecord(Reader& file) {
    StxInstrumentRecord r;
    file.skip(16);                // type, file name, memory segment
    r.length = file.u32le();
    r.loopStart = file.u32le();
    r.loopEnd = file.u32le();
    r.volume = file.u8();
    file.skip(3);
    r.middleCRate = file.u32le() & 0xFFFF;
    file.skip(12);
    r.name = file.text(28);
    file.skip(4);                 // "SCRS"
    return r;
}

std::vector<int> readParagraphTable(Reader& file, int at, int count) {
    file.seek(paragraphs(at));
    std::vector<int> table(static_cast<std::size_t>(count));
    for (int& p : table) p = file.u16le();
    return table;
}

bool isStx(const StxHeader& h) { return (h.tag == "!Scream!" || h.tag == "BMOD2STM") && h.signature == "SCRM"; }

// Version 1.0 files start each pattern with its packed length, which is
// the header's pattern size.
bool isVersion10(Reader& file, const StxHeader& h) {
    file.seek(paragraphs(h.patternTable));
    const int first = file.u16le();
    file.seek(paragraphs(first));
    return file.u16le() == h.patternSize;
}

std::uint8_t convertNote(std::uint8_t stored) {
    if (stored == 0xFE) return note::KeyOff;
    if (stored == 0xFF) return note::None;
    return scream2::convertNote(stored);
}

void readPattern(Reader& file, Module& module, int k) {
    for (int row = 0; row < kRows;) {
        const std::uint8_t b = file.u8();
        if (b == 0) {
            ++row;
            continue;
        }
        if (file.eof()) return;   // a pattern cut short ends with the file
        const int channel = b & 0x1F;
        Event scratch;
        Event& e = channel < kChannels
                       ? module.tracks[static_cast<std::size_t>(trackOf(module, k, channel))]
                             .events[static_cast<std::size_t>(row)]
                       : scratch;
        if (b & 0x20) {
            e.note = convertNote(file.u8());
            e.instrument = file.u8();
        }
        if (b & 0x40) e.volume = static_cast<std::uint8_t>(std::min(file.u8() + 1, 0xFF));
        if (b & 0x80) {
            const int number = file.u8();
            const Command c = scream2::translate(scream2::Layout::Stx, number, file.u8());
            e.effect = c.effect;
            e.param = c.param;
        }
    }
}

}  // namespace

int loadStx(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const StxHeader h = readHeader(file);
    if (!isStx(h)) return ld::NotThisFormat;
    // The paragraph tables size the Module: they must lie within the file.
    if (paragraphs(h.patternTable) + 2ull * h.patternCount > file.size() ||
        paragraphs(h.instrumentTable) + 2ull * h.instrumentCount > file.size())
        return ld::Damaged;

    hdr.channelCount = kChannels;
    hdr.instrumentCount = hdr.sampleCount = std::min(h.instrumentCount, kMaxInstruments);
    hdr.patternCount = std::min(h.patternCount, kMaxPatterns);
    hdr.trackCount = hdr.patternCount * kChannels;
    hdr.songLength = std::min(h.orderCount, kMaxOrders);
    hdr.initialSpeed = h.tempo >> 4;
    opt.c4Rate = kC4Rate;

    const bool v10 = isVersion10(file, h);
    opt.moduleName = h.songName;
    opt.moduleType = "STMIK 0.2 (STX)";
    char tracker[48];
    std::snprintf(tracker, sizeof tracker, "STM2STX 1.%d%s", v10 ? 0 : 1, h.tag == "BMOD2STM" ? " (BMOD2STM)" : "");
    ctx.report.header(opt, hdr.songLength, tracker, {});

    const std::vector<int> patternTable = readParagraphTable(file, h.patternTable, hdr.patternCount);
    const std::vector<int> instrumentTable = readParagraphTable(file, h.instrumentTable, hdr.instrumentCount);
    file.seek(paragraphs(h.channelTable) + kOrdersAfterChannelTable);
    for (int o = 0; o < hdr.songLength; ++o) {
        module.orders[static_cast<std::size_t>(o)] = file.u8();
        file.skip(kOrderEntryBytes - 1);
    }

    module.allocateInstruments();
    ctx.report.table({2}, "     Sample name    Len  LBeg LEnd L Vol C2Spd\n",
                     {"[%2X]", " %-14.14s", " %04x", " %04x", " %04x", " %c", " V%02x", " %5d", "\n"});
    for (int i = 0; i < hdr.instrumentCount; ++i) {
        file.seek(paragraphs(instrumentTable[static_cast<std::size_t>(i)]));
        const StxInstrumentRecord r = readInstrumentRecord(file);
        Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        Sample& s = module.samples[static_cast<std::size_t>(i)];
        SubInstrument& sub = oneSampleInstrument(ins, i, r.volume);
        const auto clampInt = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 0x7FFFFFFF)); };
        s.length = clampInt(r.length);
        s.loopStart = clampInt(r.loopStart);
        s.loopEnd = r.loopEnd == kNoLoop ? 0 : clampInt(r.loopEnd);
        s.flags = s.loopEnd > 0 ? smp::Loop : 0;
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = cleanedName(r.name.substr(0, 12));
        s.name = ins.name;
        setMiddleCRate(sub, r.middleCRate * kC4Rate / kStmTuning);
        if (!ins.name.empty() || s.length > 1)
            ctx.report.row({i, ins.name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', r.volume,
                            r.middleCRate});
    }

    layOutPatterns(module, kRows);
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        const int at = patternTable[static_cast<std::size_t>(k)];
        if (at == 0) continue;
        file.seek(paragraphs(at));
        if (v10) file.skip(2);
        readPattern(file, module, k);
        ctx.report.step();
    }
    ctx.report.end();

    ctx.report.group("Stored samples ", hdr.sampleCount);
    for (int i = 0; i < hdr.sampleCount; ++i) {
        ingestFromFile(ctx, file, i, module.samples[static_cast<std::size_t>(i)]);
        ctx.report.step();
    }
    ctx.report.end();

    opt.flags |= flags::PortaSwitchesInstrument | flags::SlidesOnFirstTick | flags::KeepChannelOnMissingInstrument |
                 flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    return ld::Loaded;
}

}  // namespace trv
