// MultiTracker modules: patterns name a shared track per channel, so the
// stored tracks go straight into the track table. Commands keep their
// Protracker numbers; samples are unsigned.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/saturate.h"
#include "formats/common/file_range.h"
#include "formats/formats.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/protracker_commands.h"
#include "formats/pc/commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

// Takes a module apart in one forward pass: header, sample records, orders, tracks, pattern
// tables, comment text and sample data. Only the header is sought, so each block must be consumed
// in full, even where part of it is ignored, or everything after it is read from the wrong place.
// The header's counts are checked before they size the tables that the later loops index. Stored
// tracks are numbered from 1 and keep their numbers in the track table, with track 0 left empty
// for patterns to fall back on.
constexpr int kStoredRows = 64;          // every stored track holds 64 events
constexpr int kPatternRows = 64;
constexpr int kTrackSlots = 32;          // track numbers stored per pattern
constexpr int kOrderBytes = 128;
constexpr int kTrackBytes = kStoredRows * 3;
constexpr int kPanSlots = 32;

struct MtmHeader {
    std::string tag;                     // "MTM"
    int version = 0;                     // high nibble major, low nibble minor
    std::string songName;                // 20 bytes
    int storedTracks = 0;
    int lastPattern = 0;
    int lastOrder = 0;
    int commentLength = 0;
    int sampleCount = 0;
    int attributes = 0;                  // bit 0: every sample is 16-bit
    int rowsPerTrack = 0;
    int channelCount = 0;
    std::array<std::uint8_t, kPanSlots> pans{};   // 0..15
};

struct MtmSampleRecord {
    std::string name;                    // 22 bytes
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    int finetune = 0;                    // low nibble, signed
    int volume = 0;
    int attributes = 0;
};

// Reads the fields in file order, 66 bytes in all, which must agree with kHeaderBytes in loadMtm.
// The tag is not tested here, so the other fields mean nothing until the caller has compared it.
MtmHeader readHeader(Reader& file) {
    MtmHeader h;
    file.seek(0);
    const auto tag = file.bytes(3);
    h.tag.assign(tag.begin(), tag.end());
    h.version = file.u8();
    h.songName = file.text(20);
    h.storedTracks = file.u16le();
    h.lastPattern = file.u8();
    h.lastOrder = file.u8();
    h.commentLength = file.u16le();
    h.sampleCount = file.u8();
    h.attributes = file.u8();
    h.rowsPerTrack = file.u8();
    h.channelCount = file.u8();
    file.read(h.pans.data(), h.pans.size());
    return h;
}

// Takes exactly 37 bytes, the kSampleRecordBytes of the size check in loadMtm. A field added or
// dropped here would shift every later record.
MtmSampleRecord readSampleRecord(Reader& file) {
    MtmSampleRecord r;
    r.name = file.text(22);
    r.length = file.u32le();
    r.loopStart = file.u32le();
    r.loopEnd = file.u32le();
    r.finetune = file.u8();
    r.volume = file.u8();
    r.attributes = file.u8();
    return r;
}

}  // namespace

// Protracker's commands, each slide with its memory, and E8x as a pan.
Command mtmCommand(unsigned stored, std::uint8_t param) {
    return withExtended(translateCommand(kProtrackerCommands, stored, param), kExtendedWithPan);
}

namespace {

// Unpacks six bits of note, six of instrument, four of command and eight of parameter. For example
// 61 2C 20 (hex) gives note 24 + 25 = 49, instrument 0x12 = 18 and command 0x0C with parameter
// 0x20.
Event decodeEvent(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    Event e;
    // The low two bits belong to the instrument, so a first byte of 0 to 3 has no note. The lowest
    // stored note, 1, becomes 26 before the range check.
    e.note = b0 > 3 ? noteInRange((b0 >> 2) + 25) : note::None;
    e.instrument = static_cast<std::uint8_t>(((b0 & 3) << 4) | (b1 >> 4));
    const Command c = mtmCommand(b1 & 0x0F, b2);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

void readTrack(Reader& file, Track& track) {
    const auto bytes = file.bytes(kTrackBytes);
    // The file always supplies 64 events, but the Track has the row count the header asked for.
    // The smaller of the two keeps the loop within both; rows past 64 stay as they were created.
    const int rows = std::min(track.rows, kStoredRows);
    for (int r = 0; r < rows; ++r) {
        const auto at = static_cast<std::size_t>(r) * 3;
        track.events[static_cast<std::size_t>(r)] = decodeEvent(bytes[at], bytes[at + 1], bytes[at + 2]);
    }
}

}  // namespace

int loadMtm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const MtmHeader h = readHeader(file);
    if (h.tag != "MTM") return ld::NotThisFormat;
    // A module without channels, or with more than a Pattern can name, is
    // not one MultiTracker wrote.
    if (h.channelCount == 0 || h.channelCount > kTrackSlots) return ld::Damaged;

    // The stored tracks must lie within the file: the count sizes the track table.
    constexpr std::uint64_t kHeaderBytes = 66, kSampleRecordBytes = 37;
    if (!fits(file, kHeaderBytes + kSampleRecordBytes * h.sampleCount + kOrderBytes,
              static_cast<std::uint64_t>(h.storedTracks) * kTrackBytes))
        return ld::Damaged;

    hdr.trackCount = h.storedTracks + 1;
    hdr.patternCount = h.lastPattern + 1;
    hdr.songLength = h.lastOrder + 1;
    hdr.instrumentCount = hdr.sampleCount = h.sampleCount;
    hdr.channelCount = h.channelCount;
    hdr.initialSpeed = 6;
    hdr.initialTempo = 125;
    // MultiTracker plays a sample without finetune at its own rate at key
    // 48, from the PC trackers' 8363 Hz; the Amiga's 8287 put every note 16
    // cents flat.
    opt.c4Rate = kPcC4Rate;
    opt.moduleName = h.songName;
    opt.moduleType = "MTM";
    char tracker[40];
    std::snprintf(tracker, sizeof tracker, "MultiTracker %d.%02d", h.version >> 4, h.version & 0x0F);
    ctx.report.header(opt, hdr.songLength, tracker, {});

    module.allocateInstruments();
    ctx.report.table({2}, {}, {"[%2X]", " %-22.22s", " %04x", "%c", "%04x", " %04x", " %c", " V%02x", " F%+03d", "\n"});
    for (int i = 0; i < h.sampleCount; ++i) {
        const MtmSampleRecord r = readSampleRecord(file);
        Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        Sample& s = module.samples[static_cast<std::size_t>(i)];
        SubInstrument& sub = oneSampleInstrument(ins, i, r.volume);
        // The finetune nibble as the MOD loader stores it: a signed offset.
        sub.finetune = protracker::finetuneNibble(r.finetune);
        s.length = saturate(r.length);
        s.loopStart = saturate(r.loopStart);
        s.loopEnd = saturate(r.loopEnd);
        s.flags = (s.loopEnd != 0 ? smp::Loop : 0) | ((h.attributes & 1) ? smp::Bits16 : 0);
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = cleanedName(r.name);
        s.name = ins.name;
        if (!s.name.empty() || s.length != 0)
            ctx.report.row({i, s.name, s.length, (s.flags & smp::Bits16) ? '+' : ' ', s.loopStart, s.loopEnd,
                            (s.flags & smp::Loop) ? 'L' : ' ', r.volume, sub.finetune});
    }

    const auto orders = file.bytes(kOrderBytes);
    std::copy(orders.begin(), orders.end(), module.orders.begin());

    module.allocatePatterns();
    for (Track& t : module.tracks) t = Track(h.rowsPerTrack);
    ctx.report.group("Stored tracks  ", h.storedTracks);
    for (int t = 1; t <= h.storedTracks; ++t) {
        readTrack(file, module.tracks[static_cast<std::size_t>(t)]);
        if (t % h.channelCount == 0) ctx.report.step();
    }
    ctx.report.end();

    ctx.report.group("Stored patterns", h.lastPattern);
    for (int k = 0; k < hdr.patternCount; ++k) {
        Pattern& p = module.patterns[static_cast<std::size_t>(k)];
        p.rows = kPatternRows;
        p.trackIndex.assign(static_cast<std::size_t>(h.channelCount), 0);
        for (int slot = 0; slot < kTrackSlots; ++slot) {
            const int track = file.u16le();
            // A track number past the stored ones plays the empty track.
            if (slot < h.channelCount) p.trackIndex[static_cast<std::size_t>(slot)] = track <= h.storedTracks ? track : 0;
        }
        ctx.report.step();
    }

    file.skip(h.commentLength);

    ctx.report.group("Stored samples ", h.sampleCount, true);
    for (int i = 0; i < h.sampleCount; ++i) {
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        ingestFromFile(ctx, file, i, s, {.unsignedValues = true});
        ctx.report.step();
    }
    ctx.report.end();

    for (int c = 0; c < h.channelCount; ++c)
        module.channels[static_cast<std::size_t>(c)].pan = (h.pans[static_cast<std::size_t>(c)] & 0x0F) * 16;
    return ld::Loaded;
}

}  // namespace trv
