// Fast Tracker II extended modules.
//
// Two file layouts exist. From version 1.04 on, the patterns follow the
// header and each instrument is followed by its own sample data; earlier
// files hold every instrument and sample header first, then the patterns,
// then all sample data. Both end up in the same Module.
//
// Every count in the file is bounded before it sizes a table or a loop:
// the channel, pattern and instrument counts against what the Module can
// address, rows against 256, sub-instruments against 16, envelope points
// against the 12 the instrument header holds, and sample lengths against
// the bytes the file still has.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/saturate.h"
#include "formats/common/command_table.h"
#include "formats/formats.h"
#include "formats/pc/commands.h"
#include "formats/pc/xm_records.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kNewLayoutVersion = 0x0104;           // patterns before instruments
constexpr int kMaxPatterns = 256;                   // order entries are bytes
constexpr int kMaxInstruments = 255;                // Event instrument numbers are bytes
constexpr int kMaxRows = 256;
constexpr int kEmptyPatternRows = 64;
constexpr int kMaxSubInstruments = 16;
constexpr int kDescribedSamples = 1024;             // samples past this have no record

// Volume column commands 0x6y..0xFy by their high nibble, each given y.
constexpr CommandTable<16> kVolumeCommands = [] {
    CommandTable<16> t{};
    t[0x6] = cmd::asIs(fx::VolumeColumnSlide);             // 6y slide down
    t[0x7] = cmd::nibblesSwapped(fx::VolumeColumnSlide);   // 7y slide up
    t[0x8] = cmd::subCommand(fx::Extended, 0xB);           // 8y fine slide down
    t[0x9] = cmd::subCommand(fx::Extended, 0xA);           // 9y fine slide up
    t[0xA] = cmd::nibblesSwapped(fx::Vibrato);             // Ay vibrato speed
    t[0xB] = cmd::asIs(fx::Vibrato);                       // By vibrato depth
    t[0xC] = cmd::nibblesSwapped(fx::SetNotePan);          // Cy set pan, centred in its step
    t[0xD] = cmd::asIs(fx::PanSlide);                      // Dy pan slide left
    t[0xE] = cmd::nibblesSwapped(fx::PanSlide);            // Ey pan slide right
    t[0xF] = cmd::nibblesSwapped(fx::TonePorta);           // Fy tone portamento
    return t;
}();
constexpr std::uint8_t kSetPan = 0xC;

}  // namespace

Command xmVolumeCommand(std::uint8_t v) {
    Command c = translateCommand(kVolumeCommands, v >> 4, v & 0x0F);
    if ((v >> 4) == kSetPan) c.param = static_cast<std::uint8_t>(c.param + 8);
    return c;
}

namespace {

// The volume column becomes either the Event volume or its second effect.
void translateVolumeColumn(std::uint8_t v, Event& e) {
    if (v >= 0x10 && v <= 0x50) {
        e.volume = static_cast<std::uint8_t>(v - 0x0F);
        return;
    }
    if (v < 0x60) return;   // 0 and the unused values are dropped
    const Command c = xmVolumeCommand(v);
    e.effect2 = c.effect;
    e.param2 = c.param;
}

// Fast Tracker II slides the volume up when both nibbles of a volume
// slide are set: the down nibble goes.
std::uint8_t upSlideFirst(std::uint8_t effect, std::uint8_t param) {
    const bool volumeSlide = effect == fx::VolumeSlide || effect == fx::TonePortaVolSlide || effect == fx::VibratoVolSlide;
    return volumeSlide && (param & 0xF0) != 0 ? static_cast<std::uint8_t>(param & 0xF0) : param;
}

// Decodes one pattern's packed events into its tracks (one per channel).
// Decoding stops when the packed bytes run out or at a packed instrument
// byte with bit 7 set; fields cut off by the end of the data read as 0.
void decodePattern(std::span<const std::uint8_t> packed, int rows, int channels,
                   std::span<Track> tracks) {
    Reader in(packed);
    const int positions = rows * channels;
    for (int j = 0; j < positions && !in.eof(); ++j) {
        const std::uint8_t b = in.u8();
        std::uint8_t noteByte = 0, instrument = 0, volume = 0, effect = 0, param = 0;
        if (b & 0x80) {
            if (b & 0x01) noteByte = in.u8();
            if (b & 0x02) {
                instrument = in.u8();
                if (instrument & 0x80) return;
            }
            if (b & 0x04) volume = in.u8();
            if (b & 0x08) effect = in.u8();
            if (b & 0x10) param = in.u8();
        } else {
            noteByte = b;
            instrument = in.u8();
            volume = in.u8();
            effect = in.u8();
            param = in.u8();
        }
        Event& e = tracks[static_cast<std::size_t>(j % channels)].events[static_cast<std::size_t>(j / channels)];
        e.note = noteByte;
        e.instrument = instrument;
        e.effect = effect;
        e.param = upSlideFirst(effect, param);
        translateVolumeColumn(volume, e);
    }
}

class XmLoader {
public:
    explicit XmLoader(LoadContext& ctx)
        : ctx_(ctx), file_(ctx.file), mod_(ctx.module), opt_(ctx.options) {}

    int load();

private:
    int readHeader();
    void readPatterns();
    void readInstruments();
    // Reads one instrument's headers; returns the sample numbers it describes.
    std::vector<int> readInstrument(int index);
    // Fills a Sample record and the SubInstrument that plays it.
    void takeSample(const xm::SampleHeader& h, const xm::InstrumentHeader& ins, SubInstrument& sub);
    void ingest(int sampleIndex);
    void reportInstrument(int index, const std::vector<int>& sampleNumbers) const;
    void setChannelsAndFlags();
    bool newLayout() const { return version_ >= kNewLayoutVersion; }

    LoadContext& ctx_;
    Reader& file_;
    Module& mod_;
    Options& opt_;
    int version_ = 0;
    int channels_ = 0;
    int nextSample_ = 0;   // running sample number over all instruments
    int ingested_ = 0;
};

int XmLoader::readHeader() {
    const xm::FileHeader h = xm::readFileHeader(file_);
    if (h.signature != xm::kSignature) return ld::NotThisFormat;
    version_ = h.version;
    channels_ = h.channelCount;
    const int patterns = h.patternCount;
    const int instruments = h.instrumentCount;

    if (channels_ < 1 || channels_ > kMaxChannels || patterns > kMaxPatterns ||
        instruments > kMaxInstruments)
        return ld::Damaged;

    // A fresh Module: a loader probed earlier may have left tables behind.
    Module fresh;
    fresh.channels = mod_.channels;
    mod_ = std::move(fresh);
    ModuleHeader& hd = mod_.header;
    resetHeader(hd);
    hd.songLength = std::min(h.songLength, static_cast<int>(h.orders.size()));
    hd.restartPosition = h.restartPosition;
    hd.channelCount = channels_;
    hd.patternCount = patterns;
    hd.instrumentCount = instruments;
    hd.initialSpeed = h.initialSpeed;
    hd.initialTempo = h.initialTempo;
    hd.trackCount = patterns * channels_ + 1;
    hd.flags = h.flags & hdr::LinearPeriods;
    std::copy_n(h.orders.begin(), hd.songLength, mod_.orders.begin());

    opt_.moduleName = h.title.substr(0, Options::kTextLimit);
    char type[64];
    std::snprintf(type, sizeof type, "Extended Module %d.%02d", version_ >> 8, version_ & 0xFF);
    opt_.moduleType = type;
    char trackerText[32];
    // The field goes to the terminal: its control bytes are cleaned as every name's are.
    std::snprintf(trackerText, sizeof trackerText, "%-20.20s", cleanedName(h.trackerName).c_str());

    // Not the common header lines: the type and the padded tracker field show even when blank.
    LoadReport& report = ctx_.report;
    if (const std::string shown = cleanedName(opt_.moduleName); !shown.empty())
        report.text({1}, "Module title   : %s\n", shown.c_str());
    report.text({1}, "Module type    : %s\n", opt_.moduleType.c_str());
    report.text({1}, "Tracker name   : %s\n", trackerText);
    if (hd.songLength) report.text({1}, "Module length  : %d patterns\n", hd.songLength);
    return ld::Loaded;
}

void XmLoader::readPatterns() {
    const int count = mod_.header.patternCount;
    mod_.allocatePatterns();
    ctx_.report.group("Stored patterns", count);
    for (int i = 0; i < count; ++i) {
        const xm::PatternHeader header = xm::readPatternHeader(file_, version_);
        int rows = header.rows;
        const auto packedSize = static_cast<std::size_t>(header.packedSize);
        if (rows == 0 || rows > kMaxRows) rows = kMaxRows;

        Pattern& p = mod_.patterns[static_cast<std::size_t>(i)];
        p.rows = rows;
        const auto first = static_cast<std::size_t>(i) * static_cast<std::size_t>(channels_);
        for (int k = 0; k < channels_; ++k) {
            p.trackIndex.push_back(static_cast<int>(first) + k);
            mod_.tracks[first + static_cast<std::size_t>(k)] = Track(rows);
        }
        if (packedSize == 0) continue;
        const std::vector<std::uint8_t> packed = file_.bytes(packedSize);
        decodePattern(packed, rows, channels_,
                      std::span<Track>(mod_.tracks).subspan(first, static_cast<std::size_t>(channels_)));
        ctx_.report.step();
    }
    ctx_.report.end();

    // The empty pattern after the last one: every channel plays the last track.
    const int emptyTrack = count * channels_;
    mod_.tracks[static_cast<std::size_t>(emptyTrack)] = Track(kEmptyPatternRows);
    Pattern& empty = mod_.patterns[static_cast<std::size_t>(count)];
    empty.rows = kEmptyPatternRows;
    empty.trackIndex.assign(static_cast<std::size_t>(channels_), emptyTrack);
}

// Counts above 12 would reach past the point blocks; they are cut to 12.
void takeEnvelope(const xm::EnvelopeRecord& r, Envelope& e, std::vector<EnvelopePoint>& points) {
    const int count = std::min(r.pointCount, xm::kEnvelopePoints);
    e.pointCount = count;
    e.sustainPoint = r.sustainPoint;
    e.loopStart = r.loopStart;
    e.loopEnd = r.loopEnd;
    // The sustain holds on one point: as a sustain loop (when a module is
    // played with envelope sustain loops) it starts and ends there, rather
    // than ending at point 0 and skipping the attack.
    e.sustainEnd = e.sustainPoint;
    e.flags = r.flags;
    if (count == 0) e.flags &= ~env::On;
    points.clear();
    for (int i = 0; i < count; ++i) {
        const xm::EnvelopeNode& node = r.points[static_cast<std::size_t>(i)];
        points.push_back({node.x, node.y});
    }
}

void XmLoader::takeSample(const xm::SampleHeader& h, const xm::InstrumentHeader& ins, SubInstrument& sub) {
    sub.volume = h.volume;
    sub.finetune = h.finetune;
    sub.pan = h.pan;
    sub.transpose = h.relativeNote;
    sub.vibratoWaveform = ins.vibratoType;
    sub.vibratoDepth = ins.vibratoDepth;
    sub.vibratoRate = ins.vibratoRate;
    sub.vibratoSweep = ins.vibratoSweep;

    const int number = nextSample_++;
    sub.sampleIndex = number;
    // The sample table grows with the running number, so that every
    // sample index stays inside it; past the limit records stay empty.
    mod_.samples.resize(static_cast<std::size_t>(nextSample_));
    if (number >= kDescribedSamples) return;
    Sample& smpRec = mod_.samples[static_cast<std::size_t>(number)];
    smpRec.name = cleanedName(h.name);
    smpRec.length = saturate(h.length);
    smpRec.loopStart = saturate(h.loopStart);
    smpRec.loopEnd = saturate(std::uint64_t{h.loopStart} + h.loopLength);
    if (h.type & 0x10) smpRec.flags |= smp::Bits16;
    if (h.type & 0x01) smpRec.flags |= smp::Loop;
    if (h.type & 0x02) smpRec.flags |= smp::Loop | smp::Bidi;
}

std::vector<int> XmLoader::readInstrument(int index) {
    Instrument& ins = mod_.instruments[static_cast<std::size_t>(index)];
    const std::uint64_t start = file_.tell();
    const xm::InstrumentHeader h = xm::readInstrumentHeader(file_);
    ins.name = cleanedName(h.name);
    ins.subInstrumentCount = std::min(h.sampleCount, kMaxSubInstruments);
    // What follows the header starts where its size says, also when that
    // is inside the fields just read: some writers give an instrument
    // without samples a 29-byte header, without the sample header size.
    // Never before the instrument's start, so every sample's data is read
    // at most once.
    file_.seek(start + h.size);
    if (ins.subInstrumentCount == 0) return {};

    takeEnvelope(h.volumeEnvelope, ins.volumeEnvelope, ins.volumePoints);
    takeEnvelope(h.panEnvelope, ins.panEnvelope, ins.panPoints);
    // Fast Tracker II fades from 32768: the player's 65536 takes twice the step.
    ins.fadeout = h.fadeout * 2;
    for (std::size_t n = 0; n < h.keyMap.size(); ++n)
        ins.keyMap.subInstrument[n] = h.keyMap[n] < ins.subInstrumentCount ? h.keyMap[n] : 0xFF;

    ins.subInstruments.resize(static_cast<std::size_t>(ins.subInstrumentCount));
    std::vector<int> numbers;
    for (SubInstrument& sub : ins.subInstruments) {
        takeSample(xm::readSampleHeader(file_), h, sub);
        numbers.push_back(sub.sampleIndex);
    }
    return numbers;
}

// Hands one sample's delta-coded data, at the file position, to ingestion
// (which bounds it by the bytes the file still holds).
void XmLoader::ingest(int sampleIndex) {
    const Sample& s = mod_.samples[static_cast<std::size_t>(sampleIndex)];
    ingestFromFile(ctx_, file_, sampleIndex, s, {.delta = true});
    ++ingested_;
    if (!newLayout()) ctx_.report.step();
}

void XmLoader::reportInstrument(int index, const std::vector<int>& numbers) const {
    const Instrument& ins = mod_.instruments[static_cast<std::size_t>(index)];
    if (ins.name.empty() && ins.subInstrumentCount == 0) return;
    // The samples' columns, one indented line each.
    std::string samples;
    bool first = true;
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        if (numbers[j] >= kDescribedSamples) continue;
        const Sample& s = mod_.samples[static_cast<std::size_t>(numbers[j])];
        if (s.length <= 0) continue;
        const SubInstrument& sub = ins.subInstruments[j];
        const char kind = (s.flags & smp::Bidi) ? 'B' : (s.flags & smp::Loop) ? 'L' : ' ';
        char line[128];
        std::snprintf(line, sizeof line, "%s[%1x] %05x%c%05x %05x %c V%02x F%+04d P%02x R%+03d", first ? "\t" : "\n\t\t\t\t",
                      static_cast<unsigned>(j), static_cast<unsigned>(s.length), (s.flags & smp::Bits16) ? '+' : ' ',
                      static_cast<unsigned>(s.loopStart), static_cast<unsigned>(s.loopEnd), kind,
                      static_cast<unsigned>(sub.volume), sub.finetune, static_cast<unsigned>(sub.pan), sub.transpose);
        samples += line;
        first = false;
    }
    ctx_.report.row({index + 1, ins.name, ins.subInstrumentCount, std::move(samples)});
}

void XmLoader::readInstruments() {
    const int count = mod_.header.instrumentCount;
    mod_.instruments.assign(static_cast<std::size_t>(count), Instrument{});
    mod_.samples.clear();
    ctx_.report.group("Instruments    ", count);
    ctx_.report.table({2}, "\n", {"[%2X]", " %-22.22s", " %2d ", "%s", "\n"});

    std::vector<std::vector<int>> numbersPerInstrument;
    for (int i = 0; i < count; ++i) {
        std::vector<int> numbers = readInstrument(i);
        reportInstrument(i, numbers);   // lengths as the file gives them
        if (newLayout()) {
            if (nextSample_ <= kDescribedSamples - 1)
                for (int n : numbers) ingest(n);
            // The table shows the instruments from -v 2 on; below, a dot each.
            if (!numbers.empty()) ctx_.report.stepAt(onlyAt(1));
        }
        numbersPerInstrument.push_back(std::move(numbers));
    }
    ctx_.report.end(onlyAt(1));
    mod_.header.sampleCount = nextSample_;
    mod_.samples.resize(static_cast<std::size_t>(nextSample_));

    if (newLayout()) {
        ctx_.report.group("Stored samples ", nextSample_, false, {2});
        ctx_.report.step(ingested_);
        ctx_.report.end();
        return;
    }
    readPatterns();
    ctx_.report.group("Stored samples ", nextSample_);
    for (const auto& numbers : numbersPerInstrument)
        for (int n : numbers)
            if (n < kDescribedSamples) ingest(n);
    ctx_.report.end();
}

void XmLoader::setChannelsAndFlags() {
    const bool dynamicPan = (opt_.flags & flags::DynamicPan) != 0;
    for (int k = 0; k < kMaxChannels; ++k)
        mod_.channels[static_cast<std::size_t>(k)].pan = dynamicPan ? 128 : 255 * (((k + 1) / 2) % 2);
    opt_.flags |= flags::KeepChannelWithoutInstrument | flags::InstrumentOnlyPending | flags::FastTrackerArpeggio;
    opt_.tremor = TremorRule::FastTracker;
}

int XmLoader::load() {
    file_.seek(0);
    if (const int r = readHeader(); r != ld::Loaded) return r;
    // Fast Tracker II plays C-4 of a sample without finetune or relative
    // note at 8363 Hz, not at the Amiga's 8287 of the load default.
    opt_.c4Rate = kPcC4Rate;
    if (newLayout()) readPatterns();
    readInstruments();   // the older layout reads its patterns in between
    setChannelsAndFlags();
    return ld::Loaded;
}

}  // namespace

int loadXm(LoadContext& ctx) {
    XmLoader loader(ctx);
    return loader.load();
}

}  // namespace trv
