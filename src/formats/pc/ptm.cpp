// Poly Tracker modules: Scream Tracker 3's packed pattern rows carrying
// Protracker-numbered commands, and delta-coded samples. Poly Tracker's
// volumes do not rise in a straight line, so the module brings a table
// that bends every voice volume the player computes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/saturate.h"
#include "formats/formats.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/packed_rows.h"
#include "formats/common/pattern_layout.h"
#include "formats/common/protracker_commands.h"
#include "formats/pc/commands.h"
#include "formats/common/tracker_records.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr std::size_t kHeaderBytes = 608;
constexpr std::size_t kInstrumentBytes = 80;
constexpr int kRows = 64;
constexpr int kOrderBytes = 256;
constexpr int kPatternSlots = 128;
constexpr int kPanSlots = 32;
constexpr std::uint64_t kParagraph = 16;

struct PtmHeader {
    std::string songName;                 // 28 bytes
    int versionMinor = 0;
    int versionMajor = 0;
    int orderCount = 0;
    int instrumentCount = 0;
    int patternCount = 0;
    int channelCount = 0;
    std::array<char, 4> signature{};      // "PTMF"
    std::array<std::uint8_t, kPanSlots> pans{};   // 0..15
    std::array<std::uint8_t, kOrderBytes> orders{};
    std::array<int, kPatternSlots> patternParagraphs{};   // 0: the pattern is not stored
};

struct PtmInstrumentRecord {
    int type = 0;                         // bits 0..1: 1 = sample; 4 loop, 8 ping-pong, 16 16-bit
    std::string fileName;                 // 12 bytes
    int volume = 0;
    int middleCRate = 0;
    std::uint32_t dataPosition = 0;
    std::uint32_t length = 0;             // bytes
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::string name;                     // 28 bytes
    std::array<char, 4> signature{};      // "PTMI", never tested

    bool isSample() const { return (type & 0x03) == 1; }
    bool loop() const { return (type & 0x04) != 0; }
    bool pingPong() const { return (type & 0x08) != 0; }
    bool sixteenBit() const { return (type & 0x10) != 0; }
};

PtmHeader readHeader(Reader& r) {
    PtmHeader h;
    h.songName = r.text(28);
    r.skip(1);
    h.versionMinor = r.u8();
    h.versionMajor = r.u8();
    r.skip(1);
    h.orderCount = r.u16le();
    h.instrumentCount = r.u16le();
    h.patternCount = r.u16le();
    h.channelCount = r.u16le();
    r.skip(4);   // flags, reserved
    r.read(h.signature.data(), h.signature.size());
    r.skip(16);  // reserved
    r.read(h.pans.data(), h.pans.size());
    r.read(h.orders.data(), h.orders.size());
    for (int& p : h.patternParagraphs) p = r.u16le();
    return h;
}

PtmInstrumentRecord readInstrumentRecord(Reader& r) {
    PtmInstrumentRecord i;
    i.type = r.u8();
    i.fileName = r.text(12);
    i.volume = r.u8();
    i.middleCRate = r.u16le();
    r.skip(2);   // segment of the data in Poly Tracker's memory
    i.dataPosition = r.u32le();
    i.length = r.u32le();
    i.loopStart = r.u32le();
    i.loopEnd = r.u32le();
    r.skip(14);  // Gravis UltraSound memory addresses
    i.name = r.text(28);
    r.read(i.signature.data(), i.signature.size());
    return i;
}

// Poly Tracker's commands keep the Protracker numbers up to 0x0F; above
// come global volume, multi retrigger and fine vibrato, which plays as
// vibrato. Later numbers have no meaning.
constexpr CommandTable<0x13> kCommands = [] {
    CommandTable<0x13> t{};
    for (std::size_t i = 0; i < kProtrackerCommands.size(); ++i) t[i] = kProtrackerCommands[i];
    t[0x10] = cmd::asIs(fx::SetGlobalVolume);   // 10 set global volume
    t[0x11] = cmd::asIs(fx::MultiRetrigger);    // 11 multi retrigger
    t[0x12] = cmd::asIs(fx::Vibrato);           // 12 fine vibrato
    return t;
}();

}  // namespace

Command ptmCommand(unsigned stored, std::uint8_t param) {
    return withExtended(translateCommand(kCommands, stored, param), kExtendedWithPan);
}

namespace {

std::uint8_t convertNote(std::uint8_t stored) {
    if (stored == 0xFE) return note::KeyOff;
    if (stored == 0xFF) return note::None;
    return noteInRange(stored);
}

// Packed rows: 0x20 note and instrument, 0x40 command, 0x80 volume.
void readPattern(Reader& file, Module& module, int pattern) {
    readPackedRows(file, module, pattern, kRows, PackedEnd::ReadsZeros, [&file](Event& e, std::uint8_t what) {
        if (what & 0x20) {
            e.note = convertNote(file.u8());
            e.instrument = file.u8();
        }
        if (what & 0x40) {
            const std::uint8_t command = file.u8();
            const std::uint8_t param = file.u8();
            const Command c = ptmCommand(command, param);
            e.effect = c.effect;
            e.param = c.param;
        }
        if (what & 0x80) e.volume = static_cast<std::uint8_t>(file.u8() + 1);
    });
}

// Poly Tracker's volume curve, indexed by volume / 4.
const std::vector<int>& volumeCurve() {
    static const std::vector<int> table{
        0,  5,  8,  10, 12, 14, 15, 17, 18, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33,
        34, 35, 36, 37, 37, 38, 39, 40, 41, 42, 42, 43, 44, 45, 46, 46, 47, 48, 49, 49, 50, 51,
        51, 52, 53, 54, 54, 55, 56, 56, 57, 58, 58, 59, 59, 60, 61, 61, 62, 63, 63, 64, 64};
    return table;
}

// Fills instrument i from its record; returns the data position of a
// sample, 0 for other records.
std::uint32_t readInstrument(LoadContext& ctx, int i) {
    const PtmInstrumentRecord r = readInstrumentRecord(ctx.file);
    Instrument& ins = ctx.module.instruments[static_cast<std::size_t>(i)];
    ins.subInstruments.assign(1, SubInstrument{});
    if (!r.isSample()) return 0;
    SubInstrument& sub = oneSampleInstrument(ins, i, r.volume);
    Sample& s = ctx.module.samples[static_cast<std::size_t>(i)];
    s.length = saturate(r.length);
    s.loopStart = saturate(r.loopStart);
    s.loopEnd = saturate(r.loopEnd);
    if (r.loop()) s.flags = smp::Loop;
    if (r.pingPong()) s.flags = smp::Loop | smp::Bidi;
    if (r.sixteenBit()) s.flags |= smp::Bits16;
    ins.subInstrumentCount = s.length != 0 ? 1 : 0;
    ins.name = instrumentName(r.name);
    s.name = ins.name;
    setMiddleCRate(sub, r.middleCRate);
    if (!ins.name.empty() || s.length != 0)
        ctx.report.row({i, ins.name, s.length, r.sixteenBit() ? '+' : ' ', s.loopStart, s.loopEnd,
                        (s.flags & smp::Loop) ? 'L' : ' ', r.volume, r.middleCRate});
    return r.dataPosition;
}

}  // namespace

int loadPtm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    file.seek(0);
    resetHeader(hdr);
    const PtmHeader h = readHeader(file);
    if (!signatureIs(h.signature, "PTMF")) return ld::NotThisFormat;
    // The header has pans for 32 channels and room for 128 patterns; the
    // instrument records follow it and must be in the file, since their
    // count sizes the tables.
    if (h.channelCount == 0 || h.channelCount > kPanSlots || h.patternCount > kPatternSlots ||
        !tablesFit(file, kHeaderBytes, static_cast<std::uint64_t>(h.instrumentCount) * kInstrumentBytes))
        return ld::Damaged;

    opt.moduleName = h.songName;
    hdr.songLength = std::min(h.orderCount, kOrderBytes);
    hdr.instrumentCount = hdr.sampleCount = h.instrumentCount;
    hdr.patternCount = h.patternCount;
    hdr.channelCount = h.channelCount;
    hdr.trackCount = h.channelCount * h.patternCount;
    hdr.initialSpeed = 6;
    hdr.initialTempo = 125;
    std::copy(h.orders.begin(), h.orders.end(), module.orders.begin());
    opt.c4Rate = kPcC4Rate;
    char type[40];
    std::snprintf(type, sizeof type, "PTMF %d.%02x (PTM)", h.versionMajor, h.versionMinor);
    opt.moduleType = type;
    ctx.report.header(opt, hdr.songLength, {}, {});

    module.allocateInstruments();
    ctx.report.table({2}, "     Instrument name              Len   LBeg  LEnd  L Vol C4Spd\n",
                     {"[%2X]", " %-28.28s", " %05x", "%c", "%05x", " %05x", " %c", " V%02x", " %5d", "\n"});
    std::vector<std::uint32_t> dataPositions(static_cast<std::size_t>(h.instrumentCount));
    for (int i = 0; i < h.instrumentCount; ++i) dataPositions[static_cast<std::size_t>(i)] = readInstrument(ctx, i);

    // A pattern that was never stored plays as an empty one.
    layOutPatterns(module, kRows);
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        const int paragraph = h.patternParagraphs[static_cast<std::size_t>(k)];
        if (paragraph == 0) continue;
        file.seek(static_cast<std::uint64_t>(paragraph) * kParagraph);
        readPattern(file, module, k);
        ctx.report.step();
    }

    // The data lies where each record says, not in record order.
    ctx.report.group("Stored samples ", hdr.sampleCount, true);
    for (int i = 0; i < hdr.sampleCount; ++i) {
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        // Past the patch store's last number the data could never play.
        if (s.length == 0 || i >= kMaxPatches) continue;
        file.seek(dataPositions[static_cast<std::size_t>(i)]);
        ingestFromFile(ctx, file, i, s, {.byteDelta = true});
        ctx.report.step();
    }
    ctx.report.end();

    opt.volumeTable = &volumeCurve();
    for (int c = 0; c < kPanSlots; ++c)
        module.channels[static_cast<std::size_t>(c)].pan = (h.pans[static_cast<std::size_t>(c)] & 0x0F) * 16;
    return ld::Loaded;
}

}  // namespace trv
