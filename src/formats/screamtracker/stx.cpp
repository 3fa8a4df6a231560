// Scream Tracker 2 songs converted to the STMIK 0.2 layout: Scream
// Tracker 3 style instrument records and packed patterns reached through
// paragraph tables, Scream Tracker 2 commands, 4 channels.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_rows.h"
#include "formats/formats.h"
#include "formats/common/pattern_layout.h"
#include "formats/screamtracker/scream2.h"
#include "formats/screamtracker/scream2_commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/flags.h"

namespace trv {
namespace {

using scream2::kChannels;
using scream2::kRows;

constexpr int kHeaderBytes = 64;
constexpr int kInstrumentBytes = 80;
constexpr int kOrderEntryBytes = 5;
constexpr int kOrdersAfterChannelTable = 32;
// Order bytes and event instrument bytes name at most 256 of each.
constexpr int kMaxPatterns = 256;
constexpr int kMaxInstruments = 256;
constexpr int kMaxOrders = 256;

// Widened before multiplying, so that file positions are 64-bit throughout. Paragraph 0x0123 is
// byte 0x1230.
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


// Covers 64 bytes, with the signature in the last four. The skips matter as much as the reads,
// since every later field depends on them for its position.
StxHeader readHeader(Reader& file) {
    StxHeader h;
    file.seek(0);
    h.songName = file.text(20);
    h.tag = scream2::readTag(file);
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

// Covers an 80-byte record. The caller seeks to each one, as the records need not follow one
// another.
scream2::InstrumentRecord readInstrumentRecord(Reader& file) {
    scream2::InstrumentRecord r;
    file.skip(13);                // type, file name
    // Read in a statement of its own because the operands of | have no fixed order, and this byte
    // comes first in the file. A high byte of 0x01 with a low word of 0x0200 gives paragraph
    // 0x10200.
    const std::uint32_t high = file.u8();
    r.dataParagraph = high << 16 | file.u16le();
    r.length = file.u32le();
    r.loopStart = file.u32le();
    r.loopEnd = file.u32le();
    r.volume = file.u8();
    file.skip(3);
    // The mask also keeps the product in applyInstrument within an int.
    r.middleCRate = file.u32le() & 0xFFFF;   // the low 16 bits count
    file.skip(12);
    r.name = file.text(28);
    file.skip(4);                 // "SCRS"
    return r;
}

// loadStx has already checked that the table lies inside the file for the full stored count; the
// count passed here is that one or a smaller, capped one.
std::vector<int> readParagraphTable(Reader& file, int at, int count) {
    file.seek(paragraphs(at));
    std::vector<int> table(static_cast<std::size_t>(count));
    for (int& p : table) p = file.u16le();
    return table;
}

// The tag is shared with STM files, so the signature is what tells the two apart.
bool isStx(const StxHeader& h) { return scream2::knownTag(h.tag) && h.signature == "SCRM"; }

// Version 1.0 files start each pattern with its packed length, which is
// the header's pattern size.
bool isVersion10(Reader& file, const StxHeader& h) {
    // Follows the first table entry to the first pattern and judges the whole file by that
    // pattern's first word. This moves the reader, so the caller has to seek before it reads on.
    file.seek(paragraphs(h.patternTable));
    const int first = file.u16le();
    file.seek(paragraphs(first));
    return file.u16le() == h.patternSize;
}

// The two marks must be taken out first, since scream2::convertNote would read them as notes of
// octave 15.
std::uint8_t convertNote(std::uint8_t stored) {
    if (stored == 0xFE) return note::KeyOff;
    if (stored == 0xFF) return note::None;
    return scream2::convertNote(stored);
}

// Packed rows as S3M has them; a pattern cut short ends with the file.
void readPattern(Reader& file, Module& module, int k) {
    // The bits of what tell which fields follow, and exactly those bytes must be read or the next
    // event starts in the wrong place. With 0x20 and 0x80 set there are four: note, instrument,
    // command and parameter.
    readPackedRows(file, module, k, kRows, PackedEnd::EndsPattern, [&file](Event& e, std::uint8_t what) {
        if (what & 0x20) {
            e.note = convertNote(file.u8());
            e.instrument = file.u8();
        }
        // One higher than stored, as in STM: 0x40 becomes 65. The cap keeps a stored 0xFF from
        // wrapping round to 0.
        if (what & 0x40) e.volume = static_cast<std::uint8_t>(std::min(file.u8() + 1, 0xFF));
        if (what & 0x80) {
            // Read before the call because function arguments have no fixed order of evaluation;
            // two reads in one argument list could swap command and parameter.
            const int number = file.u8();
            scream2::setCommand(scream2::Layout::Stx, number, file.u8(), e);
        }
    });
}

}  // namespace

// Tables, orders, records and patterns are each reached by a seek, so their order in the file does
// not matter. The order of steps here does: counts are set before the arrays are sized, and
// records are read before the samples they point to.
int loadStx(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const StxHeader h = readHeader(file);
    if (!isStx(h)) return ld::NotThisFormat;
    // The paragraph tables size the Module: they must lie within the file.
    if (!fits(file, paragraphs(h.patternTable), 2ull * h.patternCount) ||
        !fits(file, paragraphs(h.instrumentTable), 2ull * h.instrumentCount))
        return ld::Damaged;

    hdr.channelCount = kChannels;
    hdr.instrumentCount = hdr.sampleCount = std::min(h.instrumentCount, kMaxInstruments);
    hdr.patternCount = std::min(h.patternCount, kMaxPatterns);
    hdr.trackCount = hdr.patternCount * kChannels;
    hdr.songLength = std::min(h.orderCount, kMaxOrders);
    scream2::setInitialTempo(module, static_cast<std::uint8_t>(h.tempo));
    opt.c4Rate = kPcC4Rate;

    // Needed before the patterns are read, as it decides whether each one has a length word to
    // pass over.
    const bool v10 = isVersion10(file, h);
    opt.moduleName = h.songName;
    opt.moduleType = "STMIK 0.2 (STX)";
    char tracker[48];
    std::snprintf(tracker, sizeof tracker, "STM2STX 1.%d%s", v10 ? 0 : 1, h.tag == "BMOD2STM" ? " (BMOD2STM)" : "");
    ctx.report.header(opt, hdr.songLength, tracker, {});

    const std::vector<int> patternTable = readParagraphTable(file, h.patternTable, hdr.patternCount);
    const std::vector<int> instrumentTable = readParagraphTable(file, h.instrumentTable, hdr.instrumentCount);
    // Only the first byte of each five-byte entry is used, the pattern number. With the channel
    // table at paragraph 0x10, entry 2 is at byte 256 + 32 + 10 = 298.
    file.seek(paragraphs(h.channelTable) + kOrdersAfterChannelTable);
    for (int o = 0; o < hdr.songLength; ++o) {
        module.orders[static_cast<std::size_t>(o)] = file.u8();
        file.skip(kOrderEntryBytes - 1);
    }

    module.allocateInstruments();
    ctx.report.table({2}, "     Sample name    Len  LBeg LEnd L Vol C2Spd\n",
                     {"[%2X]", " %-14.14s", " %04x", " %04x", " %04x", " %c", " V%02x", " %5d", "\n"});
    std::vector<scream2::InstrumentRecord> records(static_cast<std::size_t>(hdr.instrumentCount));
    for (int i = 0; i < hdr.instrumentCount; ++i) {
        file.seek(paragraphs(instrumentTable[static_cast<std::size_t>(i)]));
        // The record is kept for the sample loop below. The vector already has its final size, so
        // the reference stays valid.
        const scream2::InstrumentRecord& r = records[static_cast<std::size_t>(i)] = readInstrumentRecord(file);
        scream2::applyInstrument(module, i, r);
        const Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        // The row shows the stored rate, not the retuned one that applyInstrument sets.
        if (!ins.name.empty() || s.length > 1)
            ctx.report.row({i, ins.name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', r.volume,
                            r.middleCRate});
    }

    layOutPatterns(module, kRows);
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        const int at = patternTable[static_cast<std::size_t>(k)];
        // Entry 0 means that no pattern is stored. Its tracks stay as layOutPatterns left them,
        // and the reader does not move.
        if (at == 0) continue;
        file.seek(paragraphs(at));
        // Steps over the packed length, which would otherwise be read as the first row's data.
        if (v10) file.skip(2);
        readPattern(file, module, k);
        ctx.report.step();
    }
    ctx.report.end();

    ctx.report.group("Stored samples ", hdr.sampleCount);
    // A record with data paragraph 0 goes on from the reader's position, so this loop has to run
    // in instrument order and after the patterns.
    for (int i = 0; i < hdr.sampleCount; ++i) {
        scream2::seekSampleData(file, records[static_cast<std::size_t>(i)]);
        ingestFromFile(ctx, file, i, module.samples[static_cast<std::size_t>(i)]);
        ctx.report.step();
    }
    ctx.report.end();

    opt.flags |= scream2::kPlaybackFlags;
    return ld::Loaded;
}

}  // namespace trv
