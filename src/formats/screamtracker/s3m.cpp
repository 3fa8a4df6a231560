// Scream Tracker 3 modules: sample and AdLib instruments, packed patterns,
// letter commands translated to the internal effect codes.
#include "formats/screamtracker/s3m.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/common/note_byte.h"
#include "formats/common/packed_rows.h"
#include "formats/screamtracker/s3m_records.h"
#include "formats/common/tracker_records.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"
#include "base/pitch.h"

namespace trv {
namespace s3m {

// The two marker values must be tested before decoding, since octaveSemitoneNote would take them
// for ordinary notes with an octave in the high nibble and a semitone in the low one.
std::uint8_t convertNote(std::uint8_t stored) {
    if (stored == 0xFF) return note::None;
    if (stored == 0xFE) return note::KeyOff;
    return static_cast<std::uint8_t>(octaveSemitoneNote(stored, note_base::Octave0));
}

}  // namespace s3m

namespace {

constexpr int kRows = 64;
// Order bytes name patterns 0..255, so later patterns can never play.
constexpr int kMaxPatterns = 256;

// The top four bits of the version pick the name: 0x1320 gives 1, Scream Tracker. Kind 0 and kinds
// from 4 up hand trackerName a null name, and the bound check keeps the latter from indexing past
// the table.
std::string s3mTrackerName(int version) {
    static constexpr const char* known[] = {nullptr, "Scream Tracker", "Imago Orpheus", "Impulse Tracker"};
    const int kind = version >> 12;
    return trackerName(kind < 4 ? known[kind] : nullptr, version);
}

// The channel count becomes the highest slot in use plus one, so unused slots below it still
// count. Pattern events address channels by slot number, and closing the gaps would shift them.
void setChannels(LoadContext& ctx, const s3m::FileHeader& h) {
    auto& hdr = ctx.module.header;
    for (int i = 0; i < s3m::kChannelSettings; ++i) {
        const int setting = h.channelSettings[static_cast<std::size_t>(i)];
        if (setting == 0xFF) continue;
        hdr.channelCount = i + 1;
        // In stereo, settings 0..7 give pan 0, and 8..15 give -1 & 0xFF = 255, the opposite side.
        // Bit 7 is masked off first. A mono song puts each used channel at the centre, 128.
        ctx.module.channels[static_cast<std::size_t>(i)].pan = h.stereo() ? (-((setting & 0x7F) >> 3)) & 0xFF : 128;
    }
}

// Packed rows: 0x20 note and instrument, 0x40 volume, 0x80 command.
void readPattern(Reader& file, Module& module, int index, s3m::CommandTranslator& commands) {
    file.skip(2);   // packed length: the row ends are what count
    readPackedRows(file, module, index, kRows, PackedEnd::ReadsZeros, [&](Event& e, std::uint8_t what) {
        // The flagged fields follow in this order, and each must be consumed even if its value is
        // of no use, or the bytes after it would be read as the wrong field.
        if (what & 0x20) {
            e.note = s3m::convertNote(file.u8());
            e.instrument = file.u8();
        }
        // Stored one higher so that volume 0 differs from a field left at zero: 0 becomes 1, 64
        // becomes 65, and 255 wraps round to 0.
        if (what & 0x40) e.volume = static_cast<std::uint8_t>(file.u8() + 1);
        if (what & 0x80) {
            const std::uint8_t letter = file.u8();
            const std::uint8_t param = file.u8();
            const Command c = commands.translate(what & 0x1F, letter, param);
            e.effect = c.effect;
            e.param = c.param;
        }
    });
}

// Needs the channel, pattern and track counts already set. Each track gets its full 64 rows before
// anything is read, so a pattern without data is still playable as silence. One translator serves
// all patterns in stored order.
void readPatterns(LoadContext& ctx, const std::vector<int>& pointers) {
    Module& module = ctx.module;
    auto& hdr = module.header;
    module.allocatePatterns();
    for (auto& t : module.tracks) t = Track(kRows);
    s3m::CommandTranslator commands;
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        Pattern& p = module.patterns[static_cast<std::size_t>(k)];
        p.rows = kRows;
        p.trackIndex.resize(static_cast<std::size_t>(hdr.channelCount));
        // Tracks are never shared: with 8 channels, pattern 2 owns tracks 16..23, which is what
        // makes the track count patterns times channels.
        for (int j = 0; j < hdr.channelCount; ++j) p.trackIndex[static_cast<std::size_t>(j)] = k * hdr.channelCount + j;
        const int pointer = pointers[static_cast<std::size_t>(k)];
        if (pointer == 0) continue;
        // Pointers count 16-byte paragraphs, so 0x20 means file offset 0x200.
        ctx.file.seek(static_cast<std::uint64_t>(pointer) * 16);
        readPattern(ctx.file, module, k, commands);
        ctx.report.step();
    }
    ctx.report.end();
}

// The extra transpose is added to the one derived from the rate; AdLib instruments pass 12, an
// octave up, and samples pass 0.
void setRate(SubInstrument& sub, int rate, int transposeExtra) {
    const RateNote rn = rateToNote(rate);
    sub.transpose = rn.transpose + transposeExtra;
    sub.finetune = rn.finetune;
}

// Fills instrument k and, for a sample, sample k with the same number. AdLib records leave early,
// before the sample fields are looked at. A wrong signature returns Damaged, while a record that
// is neither kind is not checked for one.
int readInstrument(LoadContext& ctx, const s3m::FileHeader& h, int k, int pointer) {
    Module& module = ctx.module;
    Instrument& ins = module.instruments[static_cast<std::size_t>(k)];
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    sub.pan = 128;
    sub.sampleIndex = k;

    ctx.file.seek(static_cast<std::uint64_t>(pointer) * 16);
    const s3m::InstrumentHeader r = s3m::readInstrumentHeader(ctx.file);
    const int rate = r.c4Rate;
    ins.name = instrumentName(r.name);
    sub.volume = r.volume;

    if (r.adlib()) {   // register values for the FM synthesiser
        if (!signatureIs(r.signature, "SCRI")) return ld::Damaged;
        ins.subInstrumentCount = 1;
        setRate(sub, rate, 12);
        ingestFm(ctx, k, r.registers);
        return ld::Loaded;
    }
    if (r.sample() && !signatureIs(r.signature, "SCRS")) return ld::Damaged;

    Sample& s = module.samples[static_cast<std::size_t>(k)];
    const bool sixteen = r.sixteenBit();
    // Lengths and loop points count samples; the Sample record counts bytes.
    const int scale = sixteen ? 2 : 1;
    const std::uint64_t dataPos = static_cast<std::uint64_t>(r.dataParagraph) * 16;
    const std::uint64_t available = dataPos < ctx.file.size() ? ctx.file.size() - dataPos : 0;
    // Converts to bytes in 64 bits, then limits the result to what the file holds after dataPos. A
    // 16-bit sample of 3000 with 5000 bytes left gets 5000, not 6000; data starting past the end
    // gives 0.
    const auto clampBytes = [&](std::uint32_t stored) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(stored) * scale;
        return static_cast<int>(std::min<std::uint64_t>(bytes, available));
    };
    s.length = clampBytes(r.length);
    s.loopStart = clampBytes(r.loopStart);
    s.loopEnd = clampBytes(r.loopEnd);
    s.flags = (r.loop() ? smp::Loop : 0) | (sixteen ? smp::Bits16 : 0);
    s.name = ins.name;
    // An empty slot keeps its name, often used for song text, but offers no playable
    // sub-instrument.
    ins.subInstrumentCount = s.length != 0 ? 1 : 0;
    setRate(sub, rate, 0);

    if (!ins.name.empty() || s.length != 0)
        ctx.report.row({k + 1, ins.name, s.length, sixteen ? '+' : ' ', s.loopStart, s.loopEnd, r.loop() ? 'L' : ' ',
                        sub.volume, rate});
    // Past the patch store's last number the data could never play.
    if (s.length != 0 && k < kMaxPatches) {
        ctx.file.seek(dataPos);
        ingestFromFile(ctx, ctx.file, k, s, {.unsignedValues = h.unsignedSamples()});
    }
    return ld::Loaded;
}

}  // namespace

int loadS3m(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    file.seek(0);
    resetHeader(hdr);
    const s3m::FileHeader h = s3m::readFileHeader(file);
    if (!signatureIs(h.signature, "SCRM")) return ld::NotThisFormat;

    // The order and pointer tables must lie within the file.
    if (!tablesFit(file, s3m::kFileHeaderBytes,
                   static_cast<std::uint64_t>(h.orderCount) + 2ull * h.instrumentCount + 2ull * h.patternCount))
        return ld::Damaged;

    opt.moduleName = cleanedName(h.title);
    hdr.songLength = std::min(h.orderCount, 256);
    hdr.instrumentCount = hdr.sampleCount = h.instrumentCount;
    hdr.patternCount = std::min(h.patternCount, kMaxPatterns);
    if (h.amigaLimits()) hdr.flags |= hdr::AmigaRange;
    if (h.fastVolumeSlides()) opt.flags |= flags::SlidesOnFirstTick;
    hdr.initialSpeed = h.initialSpeed;
    hdr.initialTempo = h.initialTempo;
    setChannels(ctx, h);
    hdr.trackCount = hdr.patternCount * hdr.channelCount;

    // All stored orders are read, though at most 256 are kept, because the instrument pointers,
    // pattern pointers and pan table follow directly and are read in sequence.
    std::vector<std::uint8_t> orders = file.bytes(static_cast<std::size_t>(h.orderCount));
    std::copy_n(orders.begin(), hdr.songLength, module.orders.begin());
    std::vector<int> instrumentPointers(static_cast<std::size_t>(h.instrumentCount));
    for (auto& p : instrumentPointers) p = file.u16le();
    std::vector<int> patternPointers(static_cast<std::size_t>(h.patternCount));
    for (auto& p : patternPointers) p = file.u16le();
    if (h.panTable()) {
        for (int i = 0; i < s3m::kChannelSettings; ++i) {
            const std::uint8_t pan = file.u8();
            // Only the low nibble counts: 0x2C gives 0xC0. A zero byte keeps the pan that
            // setChannels chose, so this must run after it.
            if (pan != 0) module.channels[static_cast<std::size_t>(i)].pan = (pan * 16) & 0xF0;
        }
    }

    opt.c4Rate = kPcC4Rate;
    opt.flags |= flags::S3mParameters;
    opt.moduleType = "SCRM (S3M)";
    // This version slides on the first tick even when the header flag tested earlier is clear.
    if (h.createdWith == 0x1300) opt.flags |= flags::SlidesOnFirstTick;
    if (h.createdWith >> 12 == 1) opt.flags |= flags::VolumeScaledAtSet;
    const std::string tracker = s3mTrackerName(h.createdWith);

    ctx.report.header(opt, hdr.songLength, tracker, {});
    ctx.report.text({2}, "Stereo enabled : %s\n", h.stereo() ? "yes" : "no");
    ctx.report.text({2}, "Pan settings   : %s\n", h.panTable() ? "yes" : "no");

    readPatterns(ctx, patternPointers);

    module.allocateInstruments();
    ctx.report.group("Instruments    ", hdr.instrumentCount);
    // Each row starts on a new line; the group's end closes the last one.
    ctx.report.table({2}, {}, {"\n[%2X]", " %-28.28s", " %04x", "%c", "%04x", " %04x", " %c", " V%02x", " %5d", " "});
    for (int k = 0; k < hdr.instrumentCount; ++k) {
        // The first damaged instrument ends the whole load; the report group is closed before
        // returning.
        const int r = readInstrument(ctx, h, k, instrumentPointers[static_cast<std::size_t>(k)]);
        if (r != ld::Loaded) {
            ctx.report.end();
            return r;
        }
        ctx.report.step();
    }
    ctx.report.end();

    // These playback rules hold for each file loaded here, whichever tracker wrote it, unlike the
    // version-dependent flags above.
    opt.flags |= flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                 flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    return ld::Loaded;
}

}  // namespace trv
