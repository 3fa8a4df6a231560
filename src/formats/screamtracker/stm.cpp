// Scream Tracker 2 modules: 4 channels, 31 one-sample instruments, 64-row
// patterns of 4-byte events (a few note bytes stand alone), 8-bit signed
// samples after the patterns.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "formats/formats.h"
#include "formats/common/pattern_layout.h"
#include "formats/screamtracker/scream2.h"
#include "formats/screamtracker/scream2_commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

using scream2::kChannels;
using scream2::kRows;

constexpr int kInstruments = 31;
constexpr int kOrders = 128;

struct StmHeader {
    std::string songName;   // 20 bytes
    std::string tag;        // "!Scream!" or "BMOD2STM"
    int fileType = 0;       // 2: module
    int versionMajor = 0;
    int versionMinor = 0;
    int tempo = 0;          // high nibble: speed
    int patternCount = 0;
};

using StmInstrumentRecord = scream2::InstrumentRecord;

// The fields and skips add up to 48 bytes, so the reader ends at the first instrument record and
// loadStm goes on without a seek.
StmHeader readHeader(Reader& file) {
    StmHeader h;
    file.seek(0);
    h.songName = file.text(20);
    h.tag = scream2::readTag(file);
    file.skip(1);   // end-of-text mark
    h.fileType = file.u8();
    h.versionMajor = file.u8();
    h.versionMinor = file.u8();
    h.tempo = file.u8();
    h.patternCount = file.u8();
    file.skip(14);  // global volume and reserved bytes
    return h;
}

// Uses up 32 bytes per call, so 31 calls in a row end at byte 1040, where the order list starts.
StmInstrumentRecord readInstrumentRecord(Reader& file) {
    StmInstrumentRecord r;
    r.name = file.text(12);
    file.skip(2);   // id, disk
    r.dataParagraph = file.u16le();
    r.length = file.u16le();
    r.loopStart = file.u16le();
    r.loopEnd = file.u16le();
    r.volume = file.u8();
    file.skip(1);
    r.middleCRate = file.u16le();
    file.skip(6);
    return r;
}

// STX files open with the same tags, so the file type and version bytes have to agree as well.
bool isStm(const StmHeader& h) {
    return scream2::knownTag(h.tag) && h.fileType == 2 && h.versionMajor != 0;
}

// One event; the note bytes 0xFB..0xFD stand alone.
Event readEvent(Reader& file) {
    Event e;
    const std::uint8_t n = file.u8();
    // Such an event is one byte long, not four. Reading the other three would shift all the events
    // after it.
    if (n >= 0xFB && n <= 0xFD) return e;
    const std::uint8_t b1 = file.u8();
    const std::uint8_t b2 = file.u8();
    const std::uint8_t b3 = file.u8();
    e.note = (n == 0xFF || n == 0x00) ? note::None : scream2::convertNote(n);
    e.instrument = b1 >> 3;
    // The volume is split: its low three bits are in b1, the rest in the high nibble of b2, moved
    // down to start at bit 3. With b1 = 0x0C and b2 = 0x31 the instrument is 1, the volume 4 + 24
    // = 28 and the command 1.
    const int volume = (b1 & 7) + ((b2 & 0xF0) >> 1);
    // Stored one higher, so volume 0 becomes 1 and stays apart from the 0 given to values above
    // 64.
    e.volume = volume > 64 ? 0 : static_cast<std::uint8_t>(volume + 1);
    scream2::setCommand(scream2::Layout::Stm, b2 & 0x0F, b3, e);
    return e;
}

// Length and loop come from the converted sample, so a loop end of 0xFFFF shows as 0000. Volume
// and rate come from the record, so the rate shown is the one before retuning.
void reportSampleTable(LoadReport& report, const Module& module, const std::array<StmInstrumentRecord, kInstruments>& recs) {
    report.table({2}, "     Sample name    Len  LBeg LEnd L Vol C2Spd\n",
                 {"[%2X]", " %-14.14s", " %04x", " %04x", " %04x", " %c", " V%02x", " %5d", "\n"});
    for (int i = 0; i < kInstruments; ++i) {
        const auto& r = recs[static_cast<std::size_t>(i)];
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        const std::string& name = module.instruments[static_cast<std::size_t>(i)].name;
        // Skipped slots leave gaps in the numbering, because the row shows the slot's own index.
        if (name.empty() && s.length <= 1) continue;
        report.row({i, name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', r.volume, r.middleCRate});
    }
}

}  // namespace

// Header, records, orders and patterns are read front to back with no seek between them, so each
// step must use up exactly its own bytes. Only the samples are reached by position.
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
    scream2::setInitialTempo(module, static_cast<std::uint8_t>(h.tempo));
    hdr.channelCount = kChannels;
    hdr.instrumentCount = hdr.sampleCount = kInstruments;
    opt.c4Rate = kPcC4Rate;
    opt.moduleName = h.songName;
    opt.moduleType = "!Scream! (STM)";
    char tracker[48];
    std::snprintf(tracker, sizeof tracker, h.tag == "BMOD2STM" ? "BMOD2STM (%d.%02d)" : "Scream Tracker %d.%02d",
                  h.versionMajor, h.versionMinor);
    ctx.report.header(opt, 0, tracker, {});

    // Has to come before the loop, since applyInstrument indexes the module's instruments and
    // samples.
    module.allocateInstruments();
    // Kept beyond the loop because the data positions are needed again after the patterns.
    std::array<StmInstrumentRecord, kInstruments> recs;
    for (int i = 0; i < kInstruments; ++i) {
        const StmInstrumentRecord r = readInstrumentRecord(file);
        recs[static_cast<std::size_t>(i)] = r;
        scream2::applyInstrument(module, i, r);
    }
    reportSampleTable(ctx.report, module, recs);

    const auto orders = file.bytes(kOrders);
    // The song ends at the first order that names no stored pattern: with 10 patterns, orders 0,
    // 3, 9, 99 give a length of 3. All 128 bytes have been read by then, so the patterns follow at
    // once whatever the length.
    const auto firstUnplayable = std::find_if(orders.begin(), orders.end(), [&](std::uint8_t o) { return o >= h.patternCount; });
    hdr.songLength = static_cast<int>(firstUnplayable - orders.begin());
    std::copy(orders.begin(), firstUnplayable, module.orders.begin());
    ctx.report.text({1}, "Module length  : %d patterns\n", hdr.songLength);

    layOutPatterns(module, kRows);
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        // The file stores the four channels of a row side by side, while the module has a track
        // per channel, so channels are the inner loop.
        for (int row = 0; row < kRows; ++row)
            for (int c = 0; c < kChannels; ++c)
                module.tracks[static_cast<std::size_t>(trackOf(module, k, c))].events[static_cast<std::size_t>(row)] =
                    readEvent(file);
        ctx.report.step();
    }

    ctx.report.group("Stored samples ", kInstruments, true);
    // Must follow the patterns: a record without a usable position takes its data from wherever
    // the reader stands, which for the first sample is the end of the last pattern.
    for (int i = 0; i < kInstruments; ++i) {
        scream2::seekSampleData(file, recs[static_cast<std::size_t>(i)]);
        ingestFromFile(ctx, file, i, module.samples[static_cast<std::size_t>(i)]);
        ctx.report.step();
    }
    ctx.report.end();

    opt.flags |= scream2::kPlaybackFlags;
    return ld::Loaded;
}

}  // namespace trv
