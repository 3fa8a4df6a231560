// Scream Tracker 3 modules: sample and AdLib instruments, packed patterns,
// letter commands translated to the internal effect codes.
#include "formats/pc/s3m.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/pc/tracker_records.h"
#include "load/ingest.h"
#include "load/report.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"
#include "base/pitch.h"

namespace trv {
namespace s3m {

// Loads the module through its pointer tables: the header and the tables after it are read in
// sequence, then patterns and instruments are reached by seeking to their pointers, counted in
// units of 16 bytes. The channel settings must be handled before the patterns, because the channel
// count sizes the track table and fixes where each pattern's tracks lie in it. Pattern entries
// pass through the note conversion here and through one command translator shared by the whole
// module. Instruments come last, with their sample data, and a damaged one ends the load.
std::uint8_t convertNote(std::uint8_t stored) {
    if (stored == 0xFF) return note::None;
    if (stored == 0xFE) return note::KeyOff;
    // The high nibble counts octaves and the low one semitones, so 0x4A gives 4 * 12 + 10 + 1 =
    // 59. A low nibble above 11 runs into the next octave: 0x4C and 0x50 both give 61.
    return static_cast<std::uint8_t>((stored >> 4) * 12 + (stored & 0x0F) + 1);
}

}  // namespace s3m

namespace {

constexpr std::size_t kHeaderSize = 96;
constexpr int kMaxS3mChannels = 32;
constexpr int kRows = 64;
// Order bytes name patterns 0..255, so later patterns can never play.
constexpr int kMaxPatterns = 256;

// The raw bytes stay with the decoded fields because setChannels still reads the channel settings
// from them.
struct Header {
    Record raw;
    int orderCount = 0;
    int instrumentCount = 0;
    int patternCount = 0;
    int flags = 0;
    int version = 0;
    int sampleFormat = 0;
    bool stereo = false;
    bool panTable = false;

    int u16(std::size_t at) const { return raw.u16(at); }
};

// The top four bits of the version name the tracker: 0x1320 gives kind 1, Scream Tracker. Kind 0
// and kinds above 3 pass a null name on to trackerName.
std::string s3mTrackerName(int version) {
    static constexpr const char* known[] = {nullptr, "Scream Tracker", "Imago Orpheus", "Impulse Tracker"};
    const int kind = version >> 12;
    return trackerName(kind < 4 ? known[kind] : nullptr, version);
}

// Sets the channel count to the highest used channel plus one, so gaps count too: with channels 0,
// 1 and 5 in use the count is 6. If every setting is 0xFF the count is left as it was.
void setChannels(LoadContext& ctx, const Header& h) {
    auto& hdr = ctx.module.header;
    for (int i = 0; i < kMaxS3mChannels; ++i) {
        const int setting = h.raw.u8(64 + static_cast<std::size_t>(i));
        if (setting == 0xFF) continue;
        hdr.channelCount = i + 1;
        // In stereo, settings 0 to 7 give pan 0 and 8 to 15 give 255, as -1 masked to a byte. Bit
        // 7 is ignored here, so a channel that has it set still counts and gets a pan. Mono puts
        // every used channel at 128.
        ctx.module.channels[static_cast<std::size_t>(i)].pan = h.stereo ? (-((setting & 0x7F) >> 3)) & 0xFF : 128;
    }
}

// Needs the channel count set and 64 rows in every track. Each entry starts with a byte holding
// the channel and three field bits: 0xE3 is channel 3 with note, instrument, volume and command,
// so five more bytes follow.
void readPattern(Reader& file, Module& module, int index, s3m::CommandTranslator& commands) {
    const int channels = module.header.channelCount;
    file.skip(2);   // packed length: the row ends are what count
    // Only a zero byte moves to the next row, so the loop ends after 64 of them. A channel named
    // twice in a row keeps the later value of each field.
    for (int row = 0; row < kRows;) {
        const std::uint8_t b = file.u8();
        if (b == 0) {
            ++row;
            continue;
        }
        const int channel = b & 0x1F;
        // Entries for channels past the count are decoded into this throwaway Event, since their
        // bytes must be consumed to reach the next entry.
        Event scratch;
        Event& e = channel < channels
            ? module.tracks[static_cast<std::size_t>(index * channels + channel)].events[static_cast<std::size_t>(row)]
            : scratch;
        if (b & 0x20) {
            e.note = s3m::convertNote(file.u8());
            e.instrument = file.u8();
        }
        // Stored volumes move up by one, 0 to 1 and 64 to 65; a stored 255 wraps to 0.
        if (b & 0x40) e.volume = static_cast<std::uint8_t>(file.u8() + 1);
        if (b & 0x80) {
            const std::uint8_t letter = file.u8();
            const std::uint8_t param = file.u8();
            const Command c = commands.translate(channel, letter, param);
            e.effect = c.effect;
            e.param = c.param;
        }
    }
}

void readPatterns(LoadContext& ctx, const std::vector<int>& pointers) {
    Module& module = ctx.module;
    auto& hdr = module.header;
    module.allocatePatterns();
    for (auto& t : module.tracks) t = Track(kRows);
    // Shared by all patterns, so anything it keeps per channel carries over in order of pattern
    // number, not in song order.
    s3m::CommandTranslator commands;
    const bool verbose = ctx.options.verbosity >= 1;
    if (verbose) report("Stored patterns: %d ", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        Pattern& p = module.patterns[static_cast<std::size_t>(k)];
        p.rows = kRows;
        p.trackIndex.resize(static_cast<std::size_t>(hdr.channelCount));
        // Must match the index in readPattern: with 8 channels, pattern 2 owns tracks 16 to 23.
        for (int j = 0; j < hdr.channelCount; ++j) p.trackIndex[static_cast<std::size_t>(j)] = k * hdr.channelCount + j;
        const int pointer = pointers[static_cast<std::size_t>(k)];
        // A pattern without a pointer is not stored, and its tracks keep the blank rows they were
        // created with.
        if (pointer == 0) continue;
        ctx.file.seek(static_cast<std::uint64_t>(pointer) * 16);
        readPattern(ctx.file, module, k, commands);
        if (verbose) report(".");
    }
    if (verbose) report("\n");
}

// Instrument record field offsets, counted from the type byte.
namespace rec {
constexpr std::size_t DataPointer = 14;
constexpr std::size_t Length = 16;
// Same offset as Length: the record's type decides whether these bytes are register values or the
// sample's length and loop points.
constexpr std::size_t Registers = 16;
constexpr std::size_t Volume = 28;
constexpr std::size_t Flags = 31;
constexpr std::size_t Rate = 32;
constexpr std::size_t Name = 48;
constexpr std::size_t Signature = 76;
constexpr std::size_t Size = 80;
}  // namespace rec

// Splits the rate into transpose and finetune. AdLib instruments pass 12 to sound an octave
// higher; samples pass 0.
void setRate(SubInstrument& sub, int rate, int transposeExtra) {
    const RateNote rn = rateToNote(rate);
    sub.transpose = rn.transpose + transposeExtra;
    sub.finetune = rn.finetune;
}

// Fills instrument k and ingests its sound at once, so c4Rate must already be set. Returns Damaged
// when a record lacks the signature its type calls for.
int readInstrument(LoadContext& ctx, const Header& h, int k, int pointer) {
    Module& module = ctx.module;
    Instrument& ins = module.instruments[static_cast<std::size_t>(k)];
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    sub.pan = 128;
    sub.sampleIndex = k;

    ctx.file.seek(static_cast<std::uint64_t>(pointer) * 16);
    const Record r(ctx.file, rec::Size);
    const int type = r.u8(0);
    const int rate = r.u16(rec::Rate);
    ins.name = r.name(rec::Name, 28);
    sub.volume = r.u8(rec::Volume);

    if (type > 1) {   // AdLib: register values for the FM synthesiser
        if (!r.is(rec::Signature, "SCRI")) return ld::Damaged;
        ins.subInstrumentCount = 1;
        setRate(sub, rate, 12);
        ingestSample(ctx, nullptr, k, ctx.options.c4Rate, 0, nullptr,
                     r.bytes(rec::Registers, 11));
        return ld::Loaded;
    }
    // Type 0 is let through unchecked. With a length of 0 it keeps its name but counts no
    // SubInstrument.
    if (type == 1 && !r.is(rec::Signature, "SCRS")) return ld::Damaged;

    Sample& s = module.samples[static_cast<std::size_t>(k)];
    const int fileFlags = r.u8(rec::Flags);
    const bool sixteen = fileFlags & 4;
    // Lengths and loop points count samples; the Sample record counts bytes.
    const int scale = sixteen ? 2 : 1;
    const std::uint64_t dataPos = static_cast<std::uint64_t>(r.u16(rec::DataPointer)) * 16;
    // A data pointer at or past the end of the file leaves 0 bytes, so the sample comes out empty
    // instead of failing the load.
    const std::uint64_t available = dataPos < ctx.file.size() ? ctx.file.size() - dataPos : 0;
    // The product is formed in 64 bits, so doubling a large stored value cannot wrap. A 16-bit
    // sample of 5000 units with 8000 bytes left in the file gets 8000, not 10000; loop points meet
    // the same limit.
    const auto clampBytes = [&](std::uint32_t stored) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(stored) * scale;
        return static_cast<int>(std::min<std::uint64_t>(bytes, available));
    };
    s.length = clampBytes(r.u32(rec::Length));
    s.loopStart = clampBytes(r.u32(rec::Length + 4));
    s.loopEnd = clampBytes(r.u32(rec::Length + 8));
    s.flags = ((fileFlags & 1) ? smp::Loop : 0) | (sixteen ? smp::Bits16 : 0);
    s.name = ins.name;
    ins.subInstrumentCount = s.length != 0 ? 1 : 0;
    setRate(sub, rate, 0);

    if (ctx.options.verbosity >= 2 && (!ins.name.empty() || s.length != 0))
        report("\n[%2X] %-28.28s %04x%c%04x %04x %c V%02x %5d ", k + 1, ins.name.c_str(), s.length, sixteen ? '+' : ' ',
               s.loopStart, s.loopEnd, (fileFlags & 1) ? 'L' : ' ', sub.volume, rate);
    // Past the patch store's last number the data could never play.
    if (s.length != 0 && k < kMaxPatches) {
        ctx.file.seek(dataPos);
        ingestSample(ctx, &ctx.file, k, ctx.options.c4Rate, h.sampleFormat == 2 ? ingest::Unsigned : 0, &s);
    }
    return ld::Loaded;
}

}  // namespace

int loadS3m(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    Header h;
    h.raw = readFileHeader(file, hdr, kHeaderSize);
    // Tested before any option is changed, so a file of another format leaves the options alone.
    if (!file.bytesAtIs(44, "SCRM")) return ld::NotThisFormat;

    h.orderCount = h.u16(32);
    h.instrumentCount = h.u16(34);
    h.patternCount = h.u16(36);
    h.flags = h.u16(38);
    h.version = h.u16(40);
    h.sampleFormat = h.u16(42);
    h.stereo = h.raw.u8(51) & 0x80;
    h.panTable = h.raw.u8(53) == 0xFC;
    // The order and pointer tables must lie within the file.
    if (!tablesFit(file, kHeaderSize, static_cast<std::uint64_t>(h.orderCount) + 2ull * h.instrumentCount +
                                          2ull * h.patternCount))
        return ld::Damaged;

    opt.moduleName = cleanedName(h.raw.text(0, 28));
    hdr.songLength = std::min(h.orderCount, 256);
    hdr.instrumentCount = hdr.sampleCount = h.instrumentCount;
    // The pointer table below is still read at its full stored length; only the patterns kept are
    // capped.
    hdr.patternCount = std::min(h.patternCount, kMaxPatterns);
    if (h.flags & 0x10) hdr.flags |= hdr::AmigaRange;
    if (h.flags & 0x40) opt.flags |= flags::SlidesOnFirstTick;
    hdr.initialSpeed = h.raw.u8(49);
    hdr.initialTempo = h.raw.u8(50);
    // Must come before the track count, which multiplies by the channel count set here, and before
    // the pan table, which overrides these pans.
    setChannels(ctx, h);
    hdr.trackCount = hdr.patternCount * hdr.channelCount;

    // All stored orders are read though at most 256 are kept: with 300 of them, stopping at 256
    // would take the last 44 for instrument pointers.
    std::vector<std::uint8_t> orders = file.bytes(static_cast<std::size_t>(h.orderCount));
    std::copy_n(orders.begin(), hdr.songLength, module.orders.begin());
    std::vector<int> instrumentPointers(static_cast<std::size_t>(h.instrumentCount));
    for (auto& p : instrumentPointers) p = file.u16le();
    std::vector<int> patternPointers(static_cast<std::size_t>(h.patternCount));
    for (auto& p : patternPointers) p = file.u16le();
    if (h.panTable) {
        for (int i = 0; i < kMaxS3mChannels; ++i) {
            const std::uint8_t pan = file.u8();
            // A zero byte keeps the pan from the channel settings. Otherwise the low nibble counts
            // in steps of 16: 0x2C gives 0xC0, and 0x20 gives 0.
            if (pan != 0) module.channels[static_cast<std::size_t>(i)].pan = (pan * 16) & 0xF0;
        }
    }

    opt.c4Rate = 8363;
    opt.flags |= flags::S3mParameters;
    opt.moduleType = "SCRM (S3M)";
    // This version turns the option on even when the header flag tested above is clear.
    if (h.version == 0x1300) opt.flags |= flags::SlidesOnFirstTick;
    if (h.version >> 12 == 1) opt.flags |= flags::VolumeScaledAtSet;
    const std::string tracker = s3mTrackerName(h.version);

    reportModuleHeader(opt, hdr.songLength, tracker, {});
    if (opt.verbosity >= 2) {
        report("Stereo enabled : %s\n", h.stereo ? "yes" : "no");
        report("Pan settings   : %s\n", h.panTable ? "yes" : "no");
    }

    readPatterns(ctx, patternPointers);

    module.allocateInstruments();
    if (opt.verbosity >= 1) report("Instruments    : %d ", hdr.instrumentCount);
    for (int k = 0; k < hdr.instrumentCount; ++k) {
        const int r = readInstrument(ctx, h, k, instrumentPointers[static_cast<std::size_t>(k)]);
        // The first damaged instrument gives up the whole module; the newline closes the open
        // progress line.
        if (r != ld::Loaded) {
            if (opt.verbosity >= 1) report("\n");
            return r;
        }
        if (opt.verbosity >= 1) report(".");
    }
    if (opt.verbosity >= 1) report("\n");

    // Reached only once every instrument has loaded, so a damaged module never sets these.
    opt.flags |= flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                 flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    return ld::Loaded;
}

}  // namespace trv
