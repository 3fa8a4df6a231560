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

#include "base/saturate.h"
#include "formats/formats.h"
#include "formats/pc/commands.h"
#include "formats/pc/imf_records.h"
#include "formats/common/command_table.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/pattern_layout.h"
#include "formats/common/tracker_commands.h"
#include "formats/common/tracker_records.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kMaxPatterns = 256;   // order entries are bytes
constexpr int kMaxRows = 256;
constexpr int kInitialSampleTable = 1024;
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

// Orpheus command number to internal code; numbers past the table have no
// command.
constexpr CommandTable<0x24> kCommands{{
    cmd::dropped(),                       // 0x00 none
    cmd::asIs(fx::SetSpeedS3m),           // 0x01 A set speed; small values are plain speeds
    cmd::asIs(fx::SpeedTempo),            // 0x02 B set tempo, never read as a speed
    cmd::asIs(fx::TonePorta),             // 0x03 C tone portamento
    cmd::asIs(fx::TonePortaVolSlide),     // 0x04 D tone portamento + volume slide
    cmd::asIs(fx::Vibrato),               // 0x05 E vibrato
    cmd::asIs(fx::VibratoVolSlide),       // 0x06 F vibrato + volume slide
    cmd::dropped(),                       // 0x07 G fine vibrato
    cmd::asIs(fx::Tremolo),               // 0x08 H tremolo
    cmd::asIs(fx::Arpeggio),              // 0x09 I arpeggio; zero repeats the channel's last
    cmd::asIs(fx::SetNotePan),            // 0x0A J set pan
    cmd::asIs(fx::PanSlide),              // 0x0B K pan slide
    cmd::asIs(fx::SetVolume),             // 0x0C L set volume
    cmd::asIs(fx::VolumeSlide),           // 0x0D M volume slide
    cmd::asIs(fx::FineVolumeSlide),       // 0x0E N fine volume slide
    cmd::asIs(fx::SetFinetune),           // 0x0F O set finetune
    cmd::asIs(kNoteSlideUp),              // 0x10 P note slide up
    cmd::asIs(kNoteSlideDown),            // 0x11 Q note slide down
    cmd::asIs(fx::PortaUp),               // 0x12 R portamento up
    cmd::asIs(fx::PortaDown),             // 0x13 S portamento down
    cmd::asIs(fx::PortaUp),               // 0x14 T fine portamento up
    cmd::asIs(fx::PortaDown),             // 0x15 U fine portamento down
    cmd::dropped(),                       // 0x16 V filter cutoff
    cmd::dropped(),                       // 0x17 W filter slide
    cmd::asIs(fx::SampleOffset),          // 0x18 X sample offset
    cmd::dropped(),                       // 0x19 Y fine sample offset
    cmd::asIs(fx::KeyOff),                // 0x1A Z key off
    cmd::asIs(fx::MultiRetrigger),        // 0x1B retrigger
    cmd::asIs(fx::Tremor),                // 0x1C tremor
    cmd::asIs(fx::PositionJump),          // 0x1D position jump
    cmd::asIs(fx::PatternBreak),          // 0x1E pattern break
    cmd::asIs(fx::SetGlobalVolume),       // 0x1F set global volume
    cmd::asIs(fx::GlobalVolumeSlide),     // 0x20 global volume slide
    cmd::asIs(fx::Extended),              // 0x21 extended command, below
    cmd::asIs(fx::ChorusLevel),           // 0x22 chorus
    cmd::asIs(fx::ReverbLevel),           // 0x23 reverb
}};

// Orpheus sub-commands of 0x21 by their high nibble: the Protracker
// sub-command they become, or none.
constexpr CommandTable<16> kExtended{{
    cmd::subCommand(fx::Extended, 0x0),                         // 0x filter
    cmd::dropped(),                                             // 1x
    cmd::dropped(),                                             // 2x
    cmd::subCommand(fx::Extended, fx::ext::Glissando),          // 3x glissando
    cmd::dropped(),                                             // 4x
    cmd::subCommand(fx::Extended, fx::ext::VibratoWaveform),    // 5x vibrato waveform
    cmd::dropped(),                                             // 6x
    cmd::dropped(),                                             // 7x
    cmd::subCommand(fx::Extended, fx::ext::TremoloWaveform),    // 8x tremolo waveform
    cmd::dropped(),                                             // 9x
    cmd::subCommand(fx::Extended, fx::ext::PatternLoop),        // Ax pattern loop
    cmd::subCommand(fx::Extended, fx::ext::PatternDelay),       // Bx pattern delay
    cmd::subCommand(fx::Extended, fx::ext::NoteCut),            // Cx note cut, not at tick 0
    cmd::subCommand(fx::Extended, fx::ext::NoteDelay),          // Dx note delay
    cmd::dropped(),                                             // Ex
    cmd::dropped(),                                             // Fx
}};

enum : unsigned { kSpeed = 0x01, kTempo = 0x02, kArpeggio = 0x09, kFineUp = 0x14, kFineDown = 0x15 };
constexpr Command kCutAtTickZero{fx::Extended, fx::ext::NoteCut << 4};

}  // namespace

Command imfCommand(unsigned stored, std::uint8_t p, std::uint8_t& arpeggioMemory) {
    const Command c = withExtended(translateCommand(kCommands, stored, p), kExtended);
    switch (stored) {
    case kArpeggio:
        if (p != 0) arpeggioMemory = p;
        return {c.effect, arpeggioMemory};
    case kSpeed: return {p <= 32 ? fx::SpeedTempo : c.effect, p};
    case kTempo: return {c.effect, static_cast<std::uint8_t>(p <= 32 ? 33 : p)};
    // Fine and extra fine portamento in Scream Tracker form.
    case kFineUp:
    case kFineDown: return {c.effect, static_cast<std::uint8_t>(p < 48 ? 0xE0 | ((p >> 2) & 0x0F) : 0xF0 | (p >> 4))};
    default: return c == kCutAtTickZero ? Command{} : c;
    }
}

namespace {

// 0xA0 is a key off. A note and its instrument are stored together, so
// an instrument without a note has the note byte 0xFF: no note.
std::uint8_t noteOf(std::uint8_t stored) {
    constexpr std::uint8_t kKeyOff = 0xA0, kNoNote = 0xFF;
    if (stored == kKeyOff) return note::KeyOff;
    if (stored == kNoNote) return note::None;
    return noteInRange(octaveSemitoneNote(stored, note_base::Octave0));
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
    std::size_t instrumentTable_ = 0;   // the report's tables, whose rows interleave
    std::size_t sampleTable_ = 0;

    LoadContext& ctx_;
    Reader& file_;
    Module& mod_;
    Options& opt_;
    // Each channel's last arpeggio: a zero parameter repeats it.
    std::uint8_t& arpeggioOf(int channel) {
        return arpeggioMemory_[static_cast<std::size_t>(channel) % arpeggioMemory_.size()];
    }
    std::array<std::uint8_t, imf::kChannelRecords> arpeggioMemory_{};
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
        // Orpheus leaves a disabled channel out of play altogether; a muted
        // one is kept, silent, as the composer saved it.
        if (c.status == imf::kChannelDisabled) continue;
        hd.channelCount = k + 1;
        ChannelDefaults& d = mod_.channels[static_cast<std::size_t>(k)];
        d.pan = c.pan;
        d.chorus = c.chorus;
        d.reverb = c.reverb;
        if (c.status == imf::kChannelMuted) d.volume = 0;
    }
    // The song's end is where its length says: an end marker inside the
    // list is passed over like a skip marker.
    for (int i = 0; i < hd.songLength; ++i) {
        const std::uint8_t o = h.orders[static_cast<std::size_t>(i)];
        mod_.orders[static_cast<std::size_t>(i)] = o == kEndMarker ? kSkipMarker : o;
    }
    opt_.c4Rate = kPcC4Rate;
    opt_.flags |= flags::S3mParameters;
    ctx_.report.header(opt_, hd.songLength, {}, {});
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
            const Command c = imfCommand(command, packed.u8(), arpeggioOf(channel));
            e.effect = c.effect;
            e.param = c.param;
        }
        if (mask & kSecondEffect) {
            const std::uint8_t command = packed.u8();
            const Command c = imfCommand(command, packed.u8(), arpeggioOf(channel));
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
    ctx_.report.group("Stored patterns", stored);
    for (int k = 0; k < stored; ++k) {
        // Each pattern takes at least its header: a count the file cannot
        // hold ends where the file does.
        if (file_.eof()) break;
        readPattern(k);
        ctx_.report.step();
    }
    ctx_.report.end();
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
    ctx_.report.rowIn(instrumentTable_, {index, ins.name, rec.sampleCount, rec.fadeout,
                                         (ins.volumeEnvelope.flags & env::On) ? 'V' : '-', '-', '-'});
}

void ImfLoader::reportSample(int within, const imf::SampleHeader& h) const {
    // The first sample continues its instrument's line, the others are indented below it.
    ctx_.report.rowIn(sampleTable_, {within == 0 ? "" : "\n\t\t\t\t\t\t ", within, h.length, h.loopStart, h.loopEnd,
                                     saturate(h.middleCRate)});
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
        reportSample(j, h);
        if (s.length != 0) {
            ingestFromFile(ctx_, file_, number, s);
            ctx_.report.step();
        }
    }
    ins.subInstrumentCount = static_cast<int>(ins.subInstruments.size());
}

int ImfLoader::readInstruments() {
    const int count = mod_.header.instrumentCount;
    mod_.instruments.clear();
    mod_.samples.assign(kInitialSampleTable, Sample{});
    ctx_.report.group("Instruments    ", count);
    instrumentTable_ = ctx_.report.table({2}, "\n     Instrument name                NSm Fade Env Smp# Len   Start End   C2Spd",
                                         {"\n[%2X]", " %-31.31s", " %2d", " %4x", " %c", "%c", "%c", " "});
    sampleTable_ = ctx_.report.table({2}, {}, {"%s", "[%02x]", " %05x", " %05x", " %05x", " %5d", " "});
    for (int i = 0; i < count; ++i) {
        const imf::InstrumentRecord rec = imf::readInstrumentRecord(file_);
        if (rec.signature != imf::kInstrumentSignature) {
            ctx_.report.end();
            return ld::Damaged;
        }
        Instrument& ins = mod_.instruments.emplace_back();
        ins.name = instrumentName(rec.name);
        std::copy(rec.keyMap.begin(), rec.keyMap.end(), ins.keyMap.subInstrument.begin());
        takeEnvelope(rec, ins);
        if (!ins.name.empty() || rec.sampleCount != 0) reportInstrument(i, rec, ins);
        readSamples(rec, ins);
    }
    ctx_.report.end();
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
