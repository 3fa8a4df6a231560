// Imago Orpheus modules: up to 32 channels, each with its own pan, chorus
// and reverb; instruments of several samples chosen by a key map, with a
// volume envelope; two effect columns per event.
//
// Every count from the file is bounded before it sizes a table: patterns
// past the 256 the order list can name are read past but not kept, rows
// are held to 256, and an instrument's samples end where the file does.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/report.h"
#include "formats/formats.h"
#include "formats/pc/imf_records.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/pattern_layout.h"
#include "formats/common/progress_line.h"
#include "formats/common/tracker_commands.h"
#include "formats/common/tracker_records.h"
#include "load/ingest.h"
#include "load/report.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kMaxPatterns = 256;   // order entries are bytes
constexpr int kMaxRows = 256;
constexpr int kInitialSampleTable = 1024;
constexpr int kC4Rate = 8363;
constexpr std::uint8_t kEndMarker = 0xFF;
constexpr std::uint8_t kSkipMarker = 0xFE;

// Orpheus note slides have internal codes of their own, which no player
// effect reads: they are carried in the Events and not played.
constexpr std::uint8_t kNoteSlideUp = 0xA7;
constexpr std::uint8_t kNoteSlideDown = 0xA8;

// Pattern event mask bits.
constexpr int kChannelBits = 0x1F;
constexpr int kNoteAndInstrument = 0x20;
constexpr int kSecondEffect = 0x40;
constexpr int kFirstEffect = 0x80;

int saturate(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, std::numeric_limits<int>::max())); }

// How a command's parameter is treated once its code is looked up.
enum class Rule {
    None,        // the command is dropped
    Plain,       // code and parameter as they are
    Arpeggio,    // a zero parameter repeats the channel's last one
    Speed,       // Scream Tracker speed; small values are plain speeds
    Tempo,       // always a tempo, never read as a speed
    FineSlide,   // fine (and extra fine) portamento in Scream Tracker form
    Extended,    // Orpheus sub-commands renumbered to Protracker ones
};

struct ImfEffect {
    std::uint8_t code;
    Rule rule;
};

// Orpheus command number to internal code.
constexpr std::array<ImfEffect, 0x24> kEffects{{
    {0, Rule::None},                              // 0x00 none
    {fx::SetSpeedS3m, Rule::Speed},               // 0x01 A set speed
    {fx::SpeedTempo, Rule::Tempo},                // 0x02 B set tempo
    {fx::TonePorta, Rule::Plain},                 // 0x03 C
    {fx::TonePortaVolSlide, Rule::Plain},         // 0x04 D
    {fx::Vibrato, Rule::Plain},                   // 0x05 E
    {fx::VibratoVolSlide, Rule::Plain},           // 0x06 F
    {0, Rule::None},                              // 0x07 G fine vibrato
    {fx::Tremolo, Rule::Plain},                   // 0x08 H
    {fx::Arpeggio, Rule::Arpeggio},               // 0x09 I
    {fx::SetNotePan, Rule::Plain},                // 0x0A J
    {fx::PanSlide, Rule::Plain},                  // 0x0B K
    {fx::SetVolume, Rule::Plain},                 // 0x0C L
    {fx::VolumeSlide, Rule::Plain},               // 0x0D M
    {fx::FineVolumeSlide, Rule::Plain},           // 0x0E N
    {fx::SetFinetune, Rule::Plain},               // 0x0F O
    {kNoteSlideUp, Rule::Plain},               // 0x10 P
    {kNoteSlideDown, Rule::Plain},             // 0x11 Q
    {fx::PortaUp, Rule::Plain},                   // 0x12 R
    {fx::PortaDown, Rule::Plain},                 // 0x13 S
    {fx::PortaUp, Rule::FineSlide},               // 0x14 T
    {fx::PortaDown, Rule::FineSlide},             // 0x15 U
    {0, Rule::None},                              // 0x16 V filter cutoff
    {0, Rule::None},                              // 0x17 W filter slide
    {fx::SampleOffset, Rule::Plain},              // 0x18 X
    {0, Rule::None},                              // 0x19 Y fine sample offset
    {fx::KeyOff, Rule::Plain},                    // 0x1A Z
    {fx::MultiRetrigger, Rule::Plain},            // 0x1B
    {fx::Tremor, Rule::Plain},                    // 0x1C
    {fx::PositionJump, Rule::Plain},              // 0x1D
    {fx::PatternBreak, Rule::Plain},              // 0x1E
    {fx::SetGlobalVolume, Rule::Plain},           // 0x1F
    {fx::GlobalVolumeSlide, Rule::Plain},         // 0x20
    {fx::Extended, Rule::Extended},               // 0x21
    {fx::ChorusLevel, Rule::Plain},               // 0x22
    {fx::ReverbLevel, Rule::Plain},               // 0x23
}};

// Orpheus sub-commands of 0x21 by their high nibble: the Protracker
// sub-command they become, or none.
Command extendedCommand(std::uint8_t p) {
    const int x = p >> 4, y = p & 0x0F;
    if (p < 0x10) return {fx::Extended, p};
    const auto to = [&](int sub) { return Command{fx::Extended, static_cast<std::uint8_t>(sub << 4 | y)}; };
    switch (x) {
    case 0x3: return to(fx::ext::Glissando);
    case 0x5: return to(fx::ext::VibratoWaveform);
    case 0x8: return to(fx::ext::TremoloWaveform);
    case 0xA: return to(fx::ext::PatternLoop);
    case 0xB: return to(fx::ext::PatternDelay);
    case 0xC: return y != 0 ? Command{fx::Extended, p} : Command{};   // note cut
    case 0xD: return {fx::Extended, p};                               // note delay
    default: return {};
    }
}

class ImfEffects {
public:
    Command translate(int channel, std::uint8_t command, std::uint8_t p) {
        // Numbers past the table have no command.
        if (command >= kEffects.size()) return {};
        const ImfEffect& e = kEffects[command];
        switch (e.rule) {
        case Rule::None: return {};
        case Rule::Plain: return {e.code, p};
        case Rule::Arpeggio: {
            std::uint8_t& memory = arpeggio_[static_cast<std::size_t>(channel) % arpeggio_.size()];
            if (p != 0) memory = p;
            return {e.code, memory};
        }
        case Rule::Speed: return p <= 32 ? Command{fx::SpeedTempo, p} : Command{e.code, p};
        case Rule::Tempo: return {e.code, static_cast<std::uint8_t>(p <= 32 ? 33 : p)};
        case Rule::FineSlide:
            return {e.code, static_cast<std::uint8_t>(p < 48 ? 0xE0 | ((p >> 2) & 0x0F) : 0xF0 | (p >> 4))};
        case Rule::Extended: return extendedCommand(p);
        }
        return {};
    }

private:
    std::array<std::uint8_t, imf::kChannelRecords> arpeggio_{};
};

std::uint8_t noteOf(std::uint8_t stored) {
    if (stored == 0xA0 || stored == 0xFF) return note::KeyOff;
    return noteInRange((stored >> 4) * 12 + (stored & 0x0F) + 1);
}

class ImfLoader {
public:
    explicit ImfLoader(LoadContext& ctx) : ctx_(ctx), file_(ctx.file), mod_(ctx.module), opt_(ctx.options) {}
    int load();

private:
    int readHeader();
    void readPatterns(int stored);
    void readPattern(int index);
    int readInstruments();
    void readSamples(const imf::InstrumentRecord& rec, Instrument& ins);
    void reportInstrument(int index, const imf::InstrumentRecord& rec, const Instrument& ins) const;
    void reportSample(int within, const imf::SampleHeader& h) const;

    LoadContext& ctx_;
    Reader& file_;
    Module& mod_;
    Options& opt_;
    ImfEffects effects_;
    int nextSample_ = 0;   // running sample number over all instruments
};

int ImfLoader::readHeader() {
    file_.seek(0);
    const imf::FileHeader h = imf::readFileHeader(file_);
    if (h.signature != imf::kSignature) return ld::NotThisFormat;

    // A fresh Module: a loader probed earlier may have left tables behind.
    Module fresh;
    fresh.channels = mod_.channels;
    mod_ = std::move(fresh);
    ModuleHeader& hd = mod_.header;
    resetHeader(hd);
    opt_.moduleName = cleanedName(h.songName).substr(0, Options::kTextLimit);
    opt_.moduleType = "IM10 (Imago Orpheus)";
    hd.songLength = std::min(h.orderCount, imf::kOrderEntries);
    hd.instrumentCount = h.instrumentCount;
    hd.sampleCount = kInitialSampleTable;
    hd.patternCount = h.patternCount;
    hd.flags = h.flags & hdr::LinearPeriods;
    hd.initialSpeed = h.initialSpeed;
    hd.initialTempo = h.initialTempo;

    hd.channelCount = 0;
    for (int k = 0; k < imf::kChannelRecords; ++k) {
        const imf::ChannelRecord& c = h.channels[static_cast<std::size_t>(k)];
        if (c.used == 0) continue;
        hd.channelCount = k + 1;
        ChannelDefaults& d = mod_.channels[static_cast<std::size_t>(k)];
        d.pan = c.pan;
        d.chorus = c.chorus;
        d.reverb = c.reverb;
    }
    // The song's end is where its length says: an end marker inside the
    // list is passed over like a skip marker.
    for (int i = 0; i < hd.songLength; ++i) {
        const std::uint8_t o = h.orders[static_cast<std::size_t>(i)];
        mod_.orders[static_cast<std::size_t>(i)] = o == kEndMarker ? kSkipMarker : o;
    }
    opt_.c4Rate = kC4Rate;
    opt_.flags |= flags::S3mParameters;
    reportModuleHeader(opt_, hd.songLength, {}, {});
    return ld::Loaded;
}

void ImfLoader::readPattern(int index) {
    const imf::PatternHeader h = imf::readPatternHeader(file_);
    const auto packedBytes = static_cast<std::uint64_t>(std::max(0, h.size - static_cast<int>(imf::kPatternHeaderBytes)));
    Reader packed = file_.sub(file_.tell(), packedBytes);
    file_.skip(static_cast<std::int64_t>(packedBytes));
    if (index >= mod_.header.patternCount) return;   // past what the order list can name

    const int channels = mod_.header.channelCount;
    const int rows = std::min(h.rows, kMaxRows);
    Pattern& p = mod_.patterns[static_cast<std::size_t>(index)];
    p.rows = rows;
    p.trackIndex.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const int t = trackOf(mod_, index, c);
        p.trackIndex[static_cast<std::size_t>(c)] = t;
        mod_.tracks[static_cast<std::size_t>(t)] = Track(rows);
    }
    int row = 0;
    while (row < rows && !packed.eof()) {
        const std::uint8_t mask = packed.u8();
        if (mask == 0) {
            ++row;
            continue;
        }
        const int channel = mask & kChannelBits;
        Event scratch;   // for channels the module does not play
        Event& e = channel < channels
                       ? mod_.tracks[static_cast<std::size_t>(trackOf(mod_, index, channel))].events[static_cast<std::size_t>(row)]
                       : scratch;
        if (mask & kNoteAndInstrument) {
            e.note = noteOf(packed.u8());
            e.instrument = packed.u8();
        }
        if (mask & kFirstEffect) {
            const std::uint8_t command = packed.u8();
            const Command c = effects_.translate(channel, command, packed.u8());
            e.effect = c.effect;
            e.param = c.param;
        }
        if (mask & kSecondEffect) {
            const std::uint8_t command = packed.u8();
            const Command c = effects_.translate(channel, command, packed.u8());
            e.effect2 = c.effect;
            e.param2 = c.param;
        }
    }
}

void ImfLoader::readPatterns(int stored) {
    ModuleHeader& hd = mod_.header;
    hd.patternCount = std::min(stored, kMaxPatterns);
    hd.trackCount = hd.patternCount * hd.channelCount;
    mod_.allocatePatterns();
    const ProgressLine line(opt_, "Stored patterns", stored);
    for (int k = 0; k < stored; ++k) {
        // Each pattern takes at least its header: a count the file cannot
        // hold ends where the file does.
        if (file_.eof()) break;
        readPattern(k);
        line.step();
    }
    line.close();
}

// Stored flags: bit 0 on, bit 1 sustain, bit 2 loop, as the Module has them.
void takeEnvelope(const imf::InstrumentRecord& rec, Instrument& ins) {
    Envelope& e = ins.volumeEnvelope;
    e.flags = rec.volumeFlags & (env::On | env::Sustain | env::Loop);
    e.pointCount = std::min(rec.volumePointCount, imf::kEnvelopePoints);
    e.sustainPoint = rec.volumeSustain;
    e.loopStart = rec.volumeLoopStart;
    e.loopEnd = rec.volumeLoopEnd;
    if (e.pointCount == 0) e.flags &= ~env::On;
    ins.volumePoints.clear();
    for (int i = 0; i < e.pointCount; ++i) {
        const imf::EnvelopeNode& node = rec.volumePoints[static_cast<std::size_t>(i)];
        ins.volumePoints.push_back({node.x, node.y});
    }
}

void ImfLoader::reportInstrument(int index, const imf::InstrumentRecord& rec, const Instrument& ins) const {
    report("\n[%2X] %-31.31s %2d %4x %c%c%c ", index, ins.name.c_str(), rec.sampleCount, rec.fadeout,
           (ins.volumeEnvelope.flags & env::On) ? 'V' : '-', '-', '-');
}

void ImfLoader::reportSample(int within, const imf::SampleHeader& h) const {
    report("%s[%02x] %05x %05x %05x %5d ", within == 0 ? "" : "\n\t\t\t\t\t\t ", within, h.length, h.loopStart,
           h.loopEnd, saturate(h.middleCRate));
}

void ImfLoader::readSamples(const imf::InstrumentRecord& rec, Instrument& ins) {
    for (int j = 0; j < rec.sampleCount; ++j) {
        // A sample header the file does not hold ends the instrument.
        if (file_.eof()) break;
        const imf::SampleHeader h = imf::readSampleHeader(file_);
        const int number = nextSample_++;
        if (static_cast<std::size_t>(number) >= mod_.samples.size()) mod_.samples.resize(static_cast<std::size_t>(number) + 1);
        SubInstrument& sub = ins.subInstruments.emplace_back();
        sub.sampleIndex = number;
        sub.volume = h.volume;
        sub.pan = h.pan;
        setMiddleCRate(sub, saturate(h.middleCRate));
        Sample& s = mod_.samples[static_cast<std::size_t>(number)];
        s.length = saturate(h.length);
        s.loopStart = saturate(h.loopStart);
        s.loopEnd = saturate(h.loopEnd);
        s.flags = ((h.flags & 0x01) ? smp::Loop : 0) | ((h.flags & 0x04) ? smp::Bits16 : 0);
        if (opt_.verbosity >= 2) reportSample(j, h);
        if (s.length != 0) {
            ingestSample(ctx_, &file_, number, opt_.c4Rate, 0, &s);
            if (opt_.verbosity >= 1) report(".");
        }
    }
    ins.subInstrumentCount = static_cast<int>(ins.subInstruments.size());
}

int ImfLoader::readInstruments() {
    const int count = mod_.header.instrumentCount;
    mod_.instruments.clear();
    mod_.samples.assign(kInitialSampleTable, Sample{});
    if (opt_.verbosity >= 1) report("Instruments    : %d ", count);
    if (opt_.verbosity >= 2)
        report("\n     Instrument name                NSm Fade Env Smp# Len   Start End   C2Spd");
    for (int i = 0; i < count; ++i) {
        const imf::InstrumentRecord rec = imf::readInstrumentRecord(file_);
        if (rec.signature != imf::kInstrumentSignature) {
            if (opt_.verbosity >= 1) report("\n");
            return ld::Damaged;
        }
        Instrument& ins = mod_.instruments.emplace_back();
        ins.name = instrumentName(rec.name);
        std::copy(rec.keyMap.begin(), rec.keyMap.end(), ins.keyMap.subInstrument.begin());
        takeEnvelope(rec, ins);
        if (opt_.verbosity >= 2 && (!ins.name.empty() || rec.sampleCount != 0)) reportInstrument(i, rec, ins);
        readSamples(rec, ins);
    }
    if (opt_.verbosity >= 1) report("\n");
    mod_.header.sampleCount = nextSample_;
    mod_.samples.resize(static_cast<std::size_t>(nextSample_));
    return ld::Loaded;
}

int ImfLoader::load() {
    if (const int r = readHeader(); r != ld::Loaded) return r;
    readPatterns(mod_.header.patternCount);
    if (const int r = readInstruments(); r != ld::Loaded) return r;
    opt_.flags |= flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                  flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    return ld::Loaded;
}

}  // namespace

int loadImf(LoadContext& ctx) {
    ImfLoader loader(ctx);
    return loader.load();
}

}  // namespace trv
