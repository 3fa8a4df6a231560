// Scream Tracker 3 modules: sample and AdLib instruments, packed patterns,
// letter commands translated to the internal effect codes.
#include "formats/pc/s3m.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "load/ingest.h"
#include "load/report.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"
#include "player/pitch.h"

namespace trv {
namespace s3m {

std::uint8_t convertNote(std::uint8_t stored) {
    if (stored == 0xFF) return note::None;
    if (stored == 0xFE) return note::KeyOff;
    return static_cast<std::uint8_t>((stored >> 4) * 12 + (stored & 0x0F) + 1);
}

namespace {

Command special(std::uint8_t param) {
    const std::uint8_t y = param & 0x0F;
    const auto ext = [](int high, std::uint8_t low) {
        return Command{fx::Extended, static_cast<std::uint8_t>(high << 4 | low)};
    };
    switch (param >> 4) {
    case 0x1: return ext(fx::ext::Glissando, y);
    case 0x2: return ext(fx::ext::SetFinetune, y);
    case 0x3: return ext(fx::ext::VibratoWaveform, y);
    case 0x4: return ext(fx::ext::TremoloWaveform, y);
    case 0x8: return {fx::SetChannelPan, static_cast<std::uint8_t>(y << 4)};
    case 0xB: return ext(fx::ext::PatternLoop, y);
    case 0xC: return y == 0 ? Command{} : ext(fx::ext::NoteCut, y);
    case 0x0:
    case 0xD:
    case 0xE:
    case 0xF: return {fx::Extended, param};
    default: return {};   // S5y, S6y, S7y, S9y, SAy
    }
}

}  // namespace

Command CommandTranslator::translate(int channel, std::uint8_t letter, std::uint8_t param) {
    switch (letter) {
    case 1: return {screamSpeedCode(param), param};                       // A
    case 2: return {fx::PositionJump, param};                             // B
    case 3: return {fx::PatternBreak, param};                             // C
    case 4: return {fx::VolumeSlide, param};                              // D
    case 5: return {fx::PortaDown, param};                                // E
    case 6: return {fx::PortaUp, param};                                  // F
    case 7: return {fx::TonePorta, param};                                // G
    case 8: return {fx::Vibrato, param};                                  // H
    case 9: return {fx::Tremor, param};                                   // I
    case 10: return {fx::Arpeggio, arpeggio_.apply(static_cast<std::size_t>(channel), param)};  // J
    case 11: return {fx::VibratoVolSlide, param};                         // K
    case 12: return {fx::TonePortaVolSlide, param};                       // L
    case 15: return {fx::SampleOffset, param};                            // O
    case 17: return {fx::MultiRetrigger, param};                          // Q
    case 18: return {fx::Tremolo, param};                                 // R
    case 19: return special(param);                                       // S
    case 20: return {fx::SpeedTempo, param >= 1 && param <= 32 ? std::uint8_t{33} : param};  // T
    case 22: return {fx::SetGlobalVolume, param};                         // V
    default: return {};
    }
}

}  // namespace s3m

namespace {

constexpr std::size_t kHeaderSize = 96;
constexpr int kMaxS3mChannels = 32;
constexpr int kRows = 64;
// Order bytes name patterns 0..255, so later patterns can never play.
constexpr int kMaxPatterns = 256;

struct Header {
    std::vector<std::uint8_t> raw;
    int orderCount = 0;
    int instrumentCount = 0;
    int patternCount = 0;
    int flags = 0;
    int version = 0;
    int sampleFormat = 0;
    bool stereo = false;
    bool panTable = false;

    int u16(std::size_t at) const { return raw[at] | (raw[at + 1] << 8); }
};

std::string trackerName(int version) {
    const int kind = version >> 12;
    std::string name;
    switch (kind) {
    case 1: name = "Scream Tracker"; break;
    case 2: name = "Imago Orpheus"; break;
    case 3: name = "Impulse Tracker"; break;
    default: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "unknown (%d) version", kind);
        name = buf;
    }
    }
    char ver[16];
    std::snprintf(ver, sizeof ver, " %d.%02x", (version >> 8) & 0x0F, version & 0xFF);
    return name + ver;
}

void setChannels(LoadContext& ctx, const Header& h) {
    auto& hdr = ctx.module.header;
    for (int i = 0; i < kMaxS3mChannels; ++i) {
        const int setting = h.raw[64 + static_cast<std::size_t>(i)];
        if (setting == 0xFF) continue;
        hdr.channelCount = i + 1;
        ctx.module.channels[static_cast<std::size_t>(i)].pan = h.stereo ? (-((setting & 0x7F) >> 3)) & 0xFF : 128;
    }
}

void readPattern(Reader& file, Module& module, int index, s3m::CommandTranslator& commands) {
    const int channels = module.header.channelCount;
    file.skip(2);   // packed length: the row ends are what count
    for (int row = 0; row < kRows;) {
        const std::uint8_t b = file.u8();
        if (b == 0) {
            ++row;
            continue;
        }
        const int channel = b & 0x1F;
        Event scratch;
        Event& e = channel < channels
            ? module.tracks[static_cast<std::size_t>(index * channels + channel)].events[static_cast<std::size_t>(row)]
            : scratch;
        if (b & 0x20) {
            e.note = s3m::convertNote(file.u8());
            e.instrument = file.u8();
        }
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
    s3m::CommandTranslator commands;
    const bool verbose = ctx.options.verbosity >= 1;
    if (verbose) report("Stored patterns: %d ", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        Pattern& p = module.patterns[static_cast<std::size_t>(k)];
        p.rows = kRows;
        p.trackIndex.resize(static_cast<std::size_t>(hdr.channelCount));
        for (int j = 0; j < hdr.channelCount; ++j) p.trackIndex[static_cast<std::size_t>(j)] = k * hdr.channelCount + j;
        const int pointer = pointers[static_cast<std::size_t>(k)];
        if (pointer == 0) continue;
        ctx.file.seek(static_cast<std::uint64_t>(pointer) * 16);
        readPattern(ctx.file, module, k, commands);
        if (verbose) report(".");
    }
    if (verbose) report("\n");
}

int le32(const std::vector<std::uint8_t>& r, std::size_t at) {
    return static_cast<int>(static_cast<std::uint32_t>(r[at]) | (static_cast<std::uint32_t>(r[at + 1]) << 8) |
                            (static_cast<std::uint32_t>(r[at + 2]) << 16) | (static_cast<std::uint32_t>(r[at + 3]) << 24));
}

// Instrument record field offsets, counted from the type byte.
namespace rec {
constexpr std::size_t DataPointer = 14;
constexpr std::size_t Length = 16;
constexpr std::size_t Registers = 16;
constexpr std::size_t Volume = 28;
constexpr std::size_t Flags = 31;
constexpr std::size_t Rate = 32;
constexpr std::size_t Name = 48;
constexpr std::size_t Signature = 76;
constexpr std::size_t Size = 80;
}  // namespace rec

bool signatureIs(const std::vector<std::uint8_t>& r, const char* sig) {
    return std::equal(sig, sig + 4, r.begin() + rec::Signature);
}

std::string recordName(const std::vector<std::uint8_t>& r) {
    std::string name(r.begin() + rec::Name, r.begin() + rec::Name + 28);
    name.resize(std::min(name.find('\0'), name.size()));
    cleanName(name);
    if (name.size() > 24) name.resize(24);
    return name;
}

void setRate(SubInstrument& sub, int rate, int transposeExtra) {
    const RateNote rn = rateToNote(rate);
    sub.transpose = rn.transpose + transposeExtra;
    sub.finetune = rn.finetune;
}

int readInstrument(LoadContext& ctx, const Header& h, int k, int pointer) {
    Module& module = ctx.module;
    Instrument& ins = module.instruments[static_cast<std::size_t>(k)];
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    sub.pan = 128;
    sub.sampleIndex = k;

    ctx.file.seek(static_cast<std::uint64_t>(pointer) * 16);
    std::vector<std::uint8_t> r = ctx.file.bytes(rec::Size);
    const int type = r[0];
    const int rate = (r[rec::Rate] | (r[rec::Rate + 1] << 8));
    ins.name = recordName(r);
    sub.volume = r[rec::Volume];

    if (type > 1) {   // AdLib: register values for the FM synthesiser
        if (!signatureIs(r, "SCRI")) return ld::Damaged;
        ins.subInstrumentCount = 1;
        setRate(sub, rate, 12);
        ingestSample(ctx, nullptr, k, ctx.options.c4Rate, 0, nullptr,
                     std::span<const std::uint8_t>(r.data() + rec::Registers, 11));
        return ld::Loaded;
    }
    if (type == 1 && !signatureIs(r, "SCRS")) return ld::Damaged;

    Sample& s = module.samples[static_cast<std::size_t>(k)];
    const int fileFlags = r[rec::Flags];
    const bool sixteen = fileFlags & 4;
    // Lengths and loop points count samples; the Sample record counts bytes.
    const int scale = sixteen ? 2 : 1;
    const std::uint64_t dataPos = static_cast<std::uint64_t>(r[rec::DataPointer] | (r[rec::DataPointer + 1] << 8)) * 16;
    const std::uint64_t available = dataPos < ctx.file.size() ? ctx.file.size() - dataPos : 0;
    const auto clampBytes = [&](int stored) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(static_cast<std::uint32_t>(stored)) * scale;
        return static_cast<int>(std::min<std::uint64_t>(bytes, available));
    };
    s.length = clampBytes(le32(r, rec::Length));
    s.loopStart = clampBytes(le32(r, rec::Length + 4));
    s.loopEnd = clampBytes(le32(r, rec::Length + 8));
    s.flags = ((fileFlags & 1) ? smp::Loop : 0) | (sixteen ? smp::Bits16 : 0);
    s.name = ins.name;
    ins.subInstrumentCount = s.length != 0 ? 1 : 0;
    setRate(sub, rate, 0);

    if (ctx.options.verbosity >= 2 && (!ins.name.empty() || s.length != 0))
        report("\n[%2X] %-28.28s %04x%c%04x %04x %c V%02x %5d ", k + 1, ins.name.c_str(), s.length, sixteen ? '+' : ' ',
               s.loopStart, s.loopEnd, (fileFlags & 1) ? 'L' : ' ', sub.volume, rate);
    if (s.length != 0) {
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

    file.seek(0);
    resetHeader(hdr);
    Header h;
    h.raw = file.bytes(kHeaderSize);
    if (!file.bytesAtIs(44, "SCRM")) return ld::NotThisFormat;

    h.orderCount = h.u16(32);
    h.instrumentCount = h.u16(34);
    h.patternCount = h.u16(36);
    h.flags = h.u16(38);
    h.version = h.u16(40);
    h.sampleFormat = h.u16(42);
    h.stereo = h.raw[51] & 0x80;
    h.panTable = h.raw[53] == 0xFC;
    // The order and pointer tables must lie within the file.
    const std::uint64_t tablesEnd = kHeaderSize + static_cast<std::uint64_t>(h.orderCount) +
                                    2ull * h.instrumentCount + 2ull * h.patternCount;
    if (tablesEnd > file.size()) return ld::Damaged;

    std::string title(h.raw.begin(), h.raw.begin() + 28);
    title.resize(std::min(title.find('\0'), title.size()));
    opt.moduleName = cleanedName(title);
    hdr.songLength = std::min(h.orderCount, 256);
    hdr.instrumentCount = hdr.sampleCount = h.instrumentCount;
    hdr.patternCount = std::min(h.patternCount, kMaxPatterns);
    if (h.flags & 0x10) hdr.flags |= hdr::AmigaRange;
    if (h.flags & 0x40) opt.flags |= flags::SlidesOnFirstTick;
    hdr.initialSpeed = h.raw[49];
    hdr.initialTempo = h.raw[50];
    setChannels(ctx, h);
    hdr.trackCount = hdr.patternCount * hdr.channelCount;

    std::vector<std::uint8_t> orders = file.bytes(static_cast<std::size_t>(h.orderCount));
    std::copy_n(orders.begin(), hdr.songLength, module.orders.begin());
    std::vector<int> instrumentPointers(static_cast<std::size_t>(h.instrumentCount));
    for (auto& p : instrumentPointers) p = file.u16le();
    std::vector<int> patternPointers(static_cast<std::size_t>(h.patternCount));
    for (auto& p : patternPointers) p = file.u16le();
    if (h.panTable) {
        for (int i = 0; i < kMaxS3mChannels; ++i) {
            const std::uint8_t pan = file.u8();
            if (pan != 0) module.channels[static_cast<std::size_t>(i)].pan = (pan * 16) & 0xF0;
        }
    }

    opt.c4Rate = 8363;
    opt.flags |= flags::S3mParameters;
    opt.moduleType = "SCRM (S3M)";
    if (h.version == 0x1300) opt.flags |= flags::SlidesOnFirstTick;
    if (h.version >> 12 == 1) opt.flags |= flags::VolumeScaledAtSet;
    const std::string tracker = trackerName(h.version);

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
        if (r != ld::Loaded) {
            if (opt.verbosity >= 1) report("\n");
            return r;
        }
        if (opt.verbosity >= 1) report(".");
    }
    if (opt.verbosity >= 1) report("\n");

    opt.flags |= flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                 flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    return ld::Loaded;
}

}  // namespace trv
