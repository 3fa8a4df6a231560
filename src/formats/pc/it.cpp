// Impulse Tracker modules: sample and instrument mode, old and new
// instrument records, packed patterns, plain and compressed samples.
#include "formats/pc/it.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "formats/pc/it_records.h"
#include "formats/pc/it_samples.h"
#include "formats/common/tracker_records.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"
#include "base/pitch.h"
#include "base/saturate.h"

namespace trv {
namespace {

// Order bytes name patterns 0..255, so later patterns can never play.
constexpr int kMaxPatterns = 256;
constexpr int kMaxRows = 256;
constexpr int kMaxGlobalVolume = 128;

// The file header and the offset tables that follow it.
struct Header : it::FileHeader {
    // Takes over the fixed fields only; the three tables stay empty until loadIt has read past the
    // orders.
    explicit Header(it::FileHeader file) : it::FileHeader(std::move(file)) {}
    std::vector<std::uint32_t> instrumentOffsets;
    std::vector<std::uint32_t> sampleOffsets;
    std::vector<std::uint32_t> patternOffsets;
};

// Text beyond 63 characters is cut, since snprintf never writes past buf and always ends it with a
// NUL.
std::string format(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// Sets each channel's volume and pan, and derives the channel count from the highest channel whose
// pan byte lacks bit 7. Disabled channels below that one still count: with only channels 0 and 5
// enabled the count is 6. readPatterns lays out its tracks by this count and narrows it
// afterwards.
void setChannels(LoadContext& ctx, const Header& h) {
    auto& hdr = ctx.module.header;
    const bool stereo = h.stereo();
    for (int i = 0; i < kMaxChannels; ++i) {
        auto& ch = ctx.module.channels[static_cast<std::size_t>(i)];
        ch.volume = h.channelVolume[static_cast<std::size_t>(i)];
        int p = h.channelPan[static_cast<std::size_t>(i)];
        if (p == 100) p = 32;   // surround plays centred
        if (!(p & 0x80)) hdr.channelCount = i + 1;
        p &= 0x7F;
        // Stored pan 0..64 becomes 0..252, with 32 giving 128, the centre. 64 needs its own case
        // because the mask would turn it into 0, far left instead of far right.
        ch.pan = !stereo ? 128 : p == 64 ? 252 : (p & 0x3F) * 4;
    }
}

// 0xFE entries are skipped positions: they go, and the song shortens.
// Answers, for every stored position, the position it plays at now (a
// removed entry's is the entry after it), so that jumps still reach the
// order the file names.
std::vector<int> removeSkipMarkers(Module& module) {
    auto& len = module.header.songLength;
    auto& o = module.orders;
    const int stored = len;
    // Holds, for each entry still in the list, the stored position it came from. It shrinks in
    // step with the orders and stays sorted, which the binary search below relies on.
    std::vector<int> from(static_cast<std::size_t>(std::max(stored, 0)));
    for (int i = 0; i < stored; ++i) from[static_cast<std::size_t>(i)] = i;
    // The last entry is not examined, so its stored position stays in from and the search below
    // finds a match for every p under stored.
    for (int i = 0; i < len - 1; ++i) {
        if (o[static_cast<std::size_t>(i)] != 0xFE) continue;
        // The copy runs forwards to a lower place, so each entry is read before it is overwritten.
        // The slot freed at the end is then cleared.
        std::copy(o.begin() + i + 1, o.begin() + len, o.begin() + i);
        from.erase(from.begin() + i);
        o[static_cast<std::size_t>(len - 1)] = 0;
        --len;
    }
    // With orders 5, 0xFE, 7, 8 the list becomes 5, 7, 8 and from holds 0, 2, 3. Stored position 1
    // then maps to 1, where 7 now plays, 2 also maps to 1, and 3 maps to 2. Positions past the
    // stored length move down by the number of entries removed, so 4 becomes 3.
    std::vector<int> to(256);
    for (int p = 0; p < 256; ++p) {
        if (p >= stored) {
            to[static_cast<std::size_t>(p)] = p - (stored - len);
            continue;
        }
        const auto next = std::lower_bound(from.begin(), from.end(), p);
        to[static_cast<std::size_t>(p)] = static_cast<int>(next - from.begin());
    }
    return to;
}

// Position jumps name stored positions; they follow the entries they name.
void retargetJumps(Module& module, const std::vector<int>& to) {
    for (Track& track : module.tracks) {
        for (Event& e : track.events) {
            if (e.effect == fx::PositionJump) e.param = static_cast<std::uint8_t>(to[e.param]);
            if (e.effect2 == fx::PositionJump) e.param2 = static_cast<std::uint8_t>(to[e.param2]);
        }
    }
}

// The song message, each line behind a bar (read only when it is shown).
std::string messageText(Reader& file, const Header& h) {
    // The file position is put back at the end, so showing the message leaves the reader where the
    // caller had it.
    const std::uint64_t saved = file.tell();
    const int length = h.messageLength;
    std::string text = "\nMessage length : " + std::to_string(length) + "\n| ";
    file.seek(h.messageOffset);
    for (std::uint8_t c : file.bytes(static_cast<std::size_t>(length))) {
        // Carriage returns become newlines before the filter runs, or they would be replaced by
        // dots. The bytes "Hi", 0x0D, 0x01, "x" come out as "Hi", a new line with its bar, then
        // ".x".
        if (c == '\r') c = '\n';
        if (c != '\t' && c != '\n' && (c < 0x20 || c > 0x7F)) c = '.';
        text += static_cast<char>(c);
        if (c == '\n') text += "| ";
    }
    file.seek(saved);
    return text;
}

const char* actionName(int v) {
    static constexpr const char* names[] = {"cut", "cont", "off", "fade"};
    return v >= 0 && v < 4 ? names[v] : "none";
}
const char* checkName(int v) {
    static constexpr const char* names[] = {"off", "note", "smp", "inst"};
    return v >= 0 && v < 4 ? names[v] : "none";
}

// Only the first SubInstrument is shown, or a default one when the instrument has none. The cells
// of each row must match, in number and order, the column formats that readInstruments set up for
// the same oldFormat.
void reportInstrument(LoadReport& report, int k, const Instrument& ins, const it::InstrumentExtras& x, bool oldFormat) {
    const SubInstrument first = ins.subInstruments.empty() ? SubInstrument{} : ins.subInstruments[0];
    if (oldFormat) {
        const int f = ins.volumeEnvelope.flags;
        report.row({k + 1, ins.name, actionName(first.newNoteAction), first.duplicateCheckType ? "on" : "off",
                    ins.fadeout, ins.volumeEnvelope.pointCount, f & env::On ? 'V' : '-', f & env::Loop ? 'L' : '-',
                    f & env::Sustain ? 'S' : '-', ins.subInstrumentCount});
        return;
    }
    const int fe = ins.frequencyEnvelope.flags;
    report.row({k + 1, ins.name, actionName(first.newNoteAction), checkName(first.duplicateCheckType),
                actionName(first.duplicateCheckAction), ins.fadeout, ins.volume, x.defaultPan, x.randomVolume,
                ins.volumeEnvelope.flags & env::On ? 'V' : '-', ins.panEnvelope.flags & env::On ? 'P' : '-',
                !(fe & env::On) ? '-' : (fe & env::Filter) ? 'F' : 'P', ins.subInstrumentCount, first.filterCutoff,
                first.filterResonance});
}

// Fills the instruments from their offsets in the file. It needs the offset tables read and the
// instruments allocated, and runs before the samples are read, so the volumes and pitch of the
// SubInstruments are filled in later by loadIt.
void readInstruments(LoadContext& ctx, const Header& h) {
    const bool oldFormat = h.oldInstruments();
    ctx.report.group("Instruments    ", ctx.module.header.instrumentCount, true);
    if (oldFormat)
        ctx.report.table({2}, "\n     Instrument name            NNA  DNC  Fade  VolEnv NSm",
                         {"\n[%2X]", " %-26.26s", " %-4.4s", " %-4.4s", " %4d", "  %2d", " %c", "%c", "%c", " %3d", " "});
    else
        ctx.report.table({2}, "\n     Instrument name            NNA  DCT  DCA  Fade  GbV Pan RV Env NSm FC FR",
                         {"\n[%2X]", " %-26.26s", " %-4.4s", " %-4.4s", " %-4.4s", " %4d", " %4d", "  %2x", " %02x", " %c",
                          "%c", "%c", " %3d", " %02x", " %02x", " "});
    for (int k = 0; k < ctx.module.header.instrumentCount; ++k) {
        Instrument& ins = ctx.module.instruments[static_cast<std::size_t>(k)];
        ctx.file.seek(h.instrumentOffsets[static_cast<std::size_t>(k)]);
        const auto extras = it::readInstrument(ctx.file, ins, oldFormat, ctx.module.header.sampleCount);
        reportInstrument(ctx.report, k, ins, extras, oldFormat);
        ctx.report.step();
    }
}

// What a sample gives the SubInstruments that play it.
struct SampleDefaults {
    int volume = 0;
    int globalVolume = 0;
    RateNote pitch;
};

// Limits what compressed samples may expand to. One sample's data may
// expand at most to one sample per bit (16 bytes per byte of 16-bit data),
// plus one block of zero padding; and since samples may share their data,
// the whole file together may give no more than that either.
class ExpansionBudget {
public:
    // Sixteen comes from eight samples per stored byte at two bytes each. A file of 1000 bytes may
    // thus expand to 16000 + 65536 = 81536 bytes in all.
    explicit ExpansionBudget(const Reader& file) : left_(file.size() * 16 + kPadding) {}

    // Bytes of data a sample at pos may take.
    std::uint64_t allow(const Reader& file, std::uint64_t pos, bool compressed) const {
        // A position at or past the end counts as nothing stored, which also keeps the unsigned
        // subtraction from wrapping.
        const std::uint64_t stored = pos < file.size() ? file.size() - pos : 0;
        return compressed ? std::min(stored * 16 + kPadding, left_) : stored;
    }
    // Taking off no more than what is left stops the unsigned total from wrapping round to a huge
    // allowance.
    void spend(std::uint64_t bytes) { left_ -= std::min(bytes, left_); }

private:
    static constexpr std::uint64_t kPadding = 0x10000;
    std::uint64_t left_;
};

// Reads one sample header, fills the Sample and its defaults, and loads the data if there is any.
// In sample mode it also builds the instrument of the same index. A wrong signature ends the whole
// load, while a sample without data counts as loaded.
int readSample(LoadContext& ctx, const Header& h, int s, SampleDefaults& defaults, ExpansionBudget& budget) {
    Module& module = ctx.module;
    Reader& file = ctx.file;
    file.seek(h.sampleOffsets[static_cast<std::size_t>(s)]);
    const it::SampleHeader r = it::readSampleHeader(file);
    if (!signatureIs(r.signature, "IMPS")) return ld::NotThisFormat;

    const int globalVolume = r.globalVolume;
    const int volume = r.volume;
    const bool sixteen = r.sixteenBit();
    const bool compressed = r.compressed();
    const std::uint32_t dataOffset = r.dataOffset;
    const std::uint64_t limit = budget.allow(file, dataOffset, compressed);
    // Turns frames into bytes, capped at what the data may give: 1000 frames of 16-bit data are
    // 2000 bytes, or 1500 if the limit is 1500. The product is taken in 64 bits so that a huge
    // frame count cannot wrap below the limit. Loop points get the same cap as the length.
    const auto bytes = [&](std::uint32_t frames) {
        return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(frames) * (sixteen ? 2 : 1), limit));
    };
    Sample& smp = module.samples[static_cast<std::size_t>(s)];
    const std::string name = instrumentName(r.name);
    smp.name = name;
    smp.length = bytes(r.length);
    smp.loopStart = bytes(r.loopStart);
    smp.loopEnd = bytes(r.loopEnd);
    smp.flags = (sixteen ? smp::Bits16 : 0) | (r.loop() ? smp::Loop : 0) | (r.pingPong() ? smp::Bidi : 0);
    const int rate = saturate(r.c5Speed);

    // In sample mode the file's instruments are not read, so each sample gets an instrument with
    // one SubInstrument that points back at it. loadIt set the instrument count to the sample
    // count, so index s exists.
    if (!h.instrumentMode()) {
        Instrument& ins = module.instruments[static_cast<std::size_t>(s)];
        ins.subInstruments.assign(1, SubInstrument{});
        ins.subInstruments[0].pan = 128;
        ins.subInstruments[0].sampleIndex = s;
        ins.subInstrumentCount = smp.length != 0 ? 1 : 0;
        ins.name = name;
        // No instrument scales the sample's global volume.
        ins.volume = 64;
    }
    // Set before the early return below, so that SubInstruments naming a sample without data still
    // get its volumes and pitch.
    defaults = {volume, globalVolume, rateToNote(rate)};

    if (!name.empty() || smp.length > 1)
        ctx.report.row({s + 1, name, smp.length, sixteen ? '+' : ' ', smp.loopStart, smp.loopEnd,
                        static_cast<int>(r.sustainStart), static_cast<int>(r.sustainEnd), r.flags, volume, globalVolume,
                        rate});

    if (!r.hasData() || smp.length < 2) return ld::Loaded;
    file.seek(dataOffset);
    if (s >= kMaxPatches) {
        // The patch store holds no more samples: the data could never play.
    } else if (compressed) {
        // Only compressed samples draw on the shared budget. smp.length was already capped by
        // allow(), so what is spent here fits in what was left, and later samples get a smaller
        // limit.
        budget.spend(static_cast<std::uint64_t>(smp.length));
        std::vector<std::uint8_t> pcm(static_cast<std::size_t>(smp.length));
        // A damaged stream leaves the rest silent; the sample still plays.
        decompressItSample(file, pcm, sixteen, h.compatibleWith == 0x215);
        ingestFromBytes(ctx, s, smp, pcm);
    } else {
        ingestFromFile(ctx, file, s, smp, {.unsignedValues = !r.signedData()});
    }
    ctx.report.step();
    return ld::Loaded;
}

// What a channel's last note, instrument, volume byte and command were.
struct ChannelMemory {
    std::uint8_t mask = 0;
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0xFF;   // a volume byte with no meaning: nothing to repeat yet
    Command command;
};

// Unpacks patterns into the module's tracks and notes the highest channel that holds anything. One
// reader serves all the patterns of a song, since the channel memory and the command translator
// carry over from one pattern to the next.
class PatternReader {
public:
    explicit PatternReader(Module& module) : module_(module) {}

    // Reads one packed pattern at the reader's position into pattern index p.
    void read(Reader& file, int p);
    int highestChannel() const { return highest_; }

private:
    Module& module_;
    it::CommandTranslator commands_;
    std::array<ChannelMemory, kMaxChannels> memory_{};
    // Stays -1 until a channel in range gets an event that differs from an empty one.
    int highest_ = -1;
};

void PatternReader::read(Reader& file, int p) {
    const int channels = module_.header.channelCount;
    const it::PatternHeader header = it::readPatternHeader(file);
    const int rows = std::clamp(header.rows, 1, kMaxRows);
    Pattern& pattern = module_.patterns[static_cast<std::size_t>(p)];
    pattern.rows = rows;
    for (int k = 0; k < channels; ++k) {
        // Tracks lie pattern by pattern: with 8 channels, channel 2 of pattern 3 is track 26. The
        // cell lookup below uses the same sum, so the two must change together.
        const int t = p * channels + k;
        pattern.trackIndex[static_cast<std::size_t>(k)] = t;
        module_.tracks[static_cast<std::size_t>(t)] = Track(rows);
    }
    // Only the masks start afresh with each pattern; the remembered notes, instruments, volumes
    // and commands stay.
    for (auto& m : memory_) m.mask = 0;

    // Reading from a part of the file as long as the packed data keeps a pattern without its row
    // ends from running on into whatever follows.
    Reader packed = file.sub(file.tell(), static_cast<std::uint64_t>(header.packedLength));
    int row = 0;
    while (!packed.eof() && row < rows) {
        const std::uint8_t b = packed.u8();
        if (b == 0) {
            ++row;
            continue;
        }
        // The low bits hold the channel plus one, and bit 7 says that a new mask byte follows.
        // 0x83 is channel 2 with a new mask, and 0x03 is channel 2 with the mask it had before.
        const int channel = (b - 1) & 0x3F;
        ChannelMemory& mem = memory_[static_cast<std::size_t>(channel)];
        if (b & 0x80) mem.mask = packed.u8();
        // Cells of channels beyond the count are still decoded, into this throwaway event, because
        // their bytes must be consumed to keep the stream in step.
        Event scratch;
        Event& e = channel < channels
            ? module_.tracks[static_cast<std::size_t>(p * channels + channel)].events[static_cast<std::size_t>(row)]
            : scratch;
        const std::uint8_t mask = mem.mask;
        // The low four mask bits say which values follow, in this fixed order, and the high four
        // ask for the remembered ones. Mask 0x21 reads a new note and repeats the last instrument.
        // New values go into the memory first, so one test further down covers both cases.
        if (mask & 0x01) mem.note = it::convertNote(packed.u8());
        if (mask & 0x02) mem.instrument = packed.u8();
        if (mask & 0x04) mem.volume = packed.u8();
        if (mask & 0x08) {
            const std::uint8_t letter = packed.u8();
            mem.command = commands_.translate(channel, letter, packed.u8());
        }
        if (mask & 0x11) e.note = mem.note;
        if (mask & 0x22) e.instrument = mem.instrument;
        if (mask & 0x44) it::applyVolumeColumn(e, mem.volume);
        if (mask & 0x88) {
            e.effect = mem.command.effect;
            e.param = mem.command.param;
        }
        if (channel < channels && e != Event{}) highest_ = std::max(highest_, channel);
    }
}

void readPatterns(LoadContext& ctx, const Header& h) {
    Module& module = ctx.module;
    auto& hdr = module.header;
    const int channels = hdr.channelCount;
    hdr.trackCount = hdr.patternCount * channels;
    module.allocatePatterns();
    PatternReader reader(module);
    ctx.report.group("Stored Patterns", hdr.patternCount, true);
    for (int p = 0; p < hdr.patternCount; ++p) {
        Pattern& pattern = module.patterns[static_cast<std::size_t>(p)];
        // Every channel first points at the pattern's first track. A pattern without data keeps
        // this, so its channels share one empty track of 64 rows; for the others read() gives each
        // channel its own.
        pattern.trackIndex.assign(static_cast<std::size_t>(channels), p * channels);
        const std::uint32_t offset = h.patternOffsets[static_cast<std::size_t>(p)];
        if (offset == 0) {
            pattern.rows = 64;
            module.tracks[static_cast<std::size_t>(p * channels)] = Track(64);
            continue;
        }
        ctx.file.seek(offset);
        reader.read(ctx.file, p);
        ctx.report.step();
    }
    // Drops the unused channels at the top, but keeps at least one. The tracks stay where the old
    // count put them, and the patterns still find them through trackIndex, so the count must not
    // change before the last pattern is read.
    hdr.channelCount = std::max(1, reader.highestChannel() + 1);
}

// Adds the playing rules that differ between instrument and sample mode to the flags loadIt has
// already set. The resonant filter is kept only if the default flags ask for it.
void setFlags(Options& opt, const Header& h) {
    if (h.instrumentMode())
        opt.flags |= flags::InstrumentWithoutNote | flags::KeepChannelOnMissingInstrument | flags::SustainLoops |
                     flags::EnvelopeEndFades | flags::LoopStartAfterLoop;
    else
        opt.flags |= flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                     flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    opt.flags |= flags::NewNoteActions | flags::KeyOffNeverCuts | (opt.defaultFlags & flags::ResonantFilter);
    // Old effects count a tremor's ticks as Scream Tracker 3 does.
    if (!h.oldEffects()) opt.tremor = TremorRule::Impulse;
    opt.noteRestartsInstrument = true;
}

}  // namespace

// Loads the module in the order its parts depend on each other: header, orders, offset tables,
// instruments, samples, then patterns. Instruments come before samples because sample mode fills
// the same array from readSample. Jumps are moved last, when the patterns exist. A wrong signature
// or tables that do not fit give NotThisFormat before any song data is read.
int loadIt(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    file.seek(0);
    resetHeader(hdr);
    Header h(it::readFileHeader(file));
    if (!signatureIs(h.signature, "IMPM")) return ld::NotThisFormat;
    // The order and offset tables must lie within the file.
    if (!tablesFit(file, it::kFileHeaderBytes,
                   static_cast<std::uint64_t>(h.orderCount) +
                       4ull * (static_cast<std::uint64_t>(h.instrumentCount) + h.sampleCount + h.patternCount)))
        return ld::NotThisFormat;

    opt.moduleName = h.title;
    hdr.songLength = std::min(h.orderCount, 256);
    // In sample mode each sample becomes an instrument, so the count of samples decides how many
    // are allocated.
    hdr.instrumentCount = h.instrumentMode() ? h.instrumentCount : h.sampleCount;
    hdr.sampleCount = h.sampleCount;
    hdr.patternCount = std::min(h.patternCount, kMaxPatterns);
    hdr.initialSpeed = h.initialSpeed;
    hdr.initialTempo = h.initialTempo;
    hdr.flags = (h.linearSlides() ? hdr::LinearPeriods : 0) | (h.instrumentMode() ? hdr::Instruments : 0) |
                hdr::SampleGlobalVolumes;
    // Impulse Tracker's global volume runs to 128; the song starts at the header's.
    hdr.maxGlobalVolume = kMaxGlobalVolume;
    hdr.initialGlobalVolume = std::min(h.globalVolume, kMaxGlobalVolume);
    setChannels(ctx, h);

    // All the stored orders are read, even past the 256 that are kept, because the offset tables
    // start right after them. With 300 orders, stopping at 256 would take the last 44 as offsets.
    const std::vector<std::uint8_t> orders = file.bytes(static_cast<std::size_t>(h.orderCount));
    std::copy_n(orders.begin(), hdr.songLength, module.orders.begin());
    const std::vector<int> playedAt = removeSkipMarkers(module);
    const auto offsets = [&file](std::vector<std::uint32_t>& table, int count) {
        table.resize(static_cast<std::size_t>(count));
        for (auto& o : table) o = file.u32le();
    };
    // The three tables follow one another in the file, so these calls must keep this order. Each
    // is read at its full stored count, even where fewer patterns are used.
    offsets(h.instrumentOffsets, h.instrumentCount);
    offsets(h.sampleOffsets, h.sampleCount);
    offsets(h.patternOffsets, h.patternCount);

    opt.c4Rate = kPcC4Rate;
    opt.flags |= flags::S3mParameters | flags::EnvelopeEndFades;
    // The version prints its high byte in decimal and its low byte in hex, so 0x0214 gives "2.14".
    opt.moduleType = "IMPM " + format("%d.%02x", h.compatibleWith >> 8, h.compatibleWith & 0xFF) + " (IT)";
    const std::string tracker = trackerName(h.createdWith >> 12 == 0 ? "Impulse Tracker" : nullptr, h.createdWith);

    ctx.report.header(opt, hdr.songLength, tracker, {});
    ctx.report.text({1}, "Instr/FX mode  : %s/%s", !h.instrumentMode() ? "sample" : h.oldInstruments() ? "old" : "new",
                    h.oldEffects() ? "old" : "IT");
    // Reading the message moves through the file: only when it is shown.
    if (opt.verbosity > 2 && h.hasMessage()) ctx.report.text({3}, messageText(file, h));

    module.allocateInstruments();
    if (h.instrumentMode()) readInstruments(ctx, h);

    ctx.report.group("Stored Samples ", hdr.sampleCount, true);
    ctx.report.table({h.instrumentMode() ? 3 : 2}, "\n     Sample name                Len   LBeg  LEnd  SBeg  SEnd  Fl Vl Gv C5Spd",
                     {"\n[%2X]", " %-26.26s", " %05x", "%c", "%05x", " %05x", " %05x", " %05x", " %02x", " %02x", " %02x",
                      " %5d", " "});
    std::vector<SampleDefaults> defaults(static_cast<std::size_t>(hdr.sampleCount));
    ExpansionBudget budget(file);
    for (int s = 0; s < hdr.sampleCount; ++s) {
        const int r = readSample(ctx, h, s, defaults[static_cast<std::size_t>(s)], budget);
        if (r != ld::Loaded) {
            // The report's open group is closed on this way out too, as it is at the normal end.
            ctx.report.end();
            return r;
        }
    }
    // Every SubInstrument takes its sample's volumes and pitch.
    for (auto& ins : module.instruments) {
        for (auto& sub : ins.subInstruments) {
            if (sub.sampleIndex < 0 || sub.sampleIndex >= hdr.sampleCount) continue;
            const SampleDefaults& d = defaults[static_cast<std::size_t>(sub.sampleIndex)];
            sub.volume = d.volume;
            sub.globalVolume = d.globalVolume;
            sub.transpose = d.pitch.transpose;
            sub.finetune = d.pitch.finetune;
        }
    }

    readPatterns(ctx, h);
    retargetJumps(module, playedAt);
    ctx.report.end();
    setFlags(opt, h);
    return ld::Loaded;
}

}  // namespace trv
