// Digitrakker modules: a signature and a version byte, then chunks. Files
// before version 1.0 keep their instruments in the sample information;
// later ones have an instrument chunk and other pattern and sample layouts.
//
// Tracks are stored once and shared by patterns through track numbers;
// instruments and samples carry their own numbers. Once every chunk is
// read, those numbers become table positions and the envelopes are built
// from the shared envelope chunks. Chunks may come in any order: each one
// fills its own tables, and the work that needs several of them waits for
// the end.
//
// Every count is a byte or bounded by its chunk. Only the tracks that some
// pattern plays are decoded, so short track code that claims many rows
// cannot multiply into large tables.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/pitch.h"
#include "base/saturate.h"
#include "formats/formats.h"
#include "formats/pc/mdl_records.h"
#include "formats/pc/mdl_samples.h"
#include "formats/pc/mdl_tracks.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/tracker_records.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kMaxVolume = 255;
constexpr int kCentre = 128;
constexpr int kEarlierPatternRows = 64;
constexpr std::size_t kTableEntries = 256;      // every number in the file is a byte
constexpr int kNoEnvelope = -1;
constexpr int kEnvelopeIndexBits = 0x3F;
constexpr int kUseStoredValue = 0x40;
constexpr int kEnvelopeOn = 0x80;
// Silent samples (stored without data) are made at most this long: they
// sound the same however long they are.
constexpr std::size_t kMaxSilentBytes = 1 << 16;

const char* packingText(mdl::Packing p) {
    switch (p) {
    case mdl::Packing::Raw: return "[nopack] ";
    case mdl::Packing::Packed8: return "[pack8]  ";
    case mdl::Packing::Packed16: return "[pack16] ";
    case mdl::Packing::NoData: return "[error]  ";
    }
    return "";
}

// The record's name with its last byte forced to 0, cleaned.
std::string recordName(const std::string& stored) { return cleanedName(std::string_view(stored).substr(0, 31)); }

class MdlLoader {
public:
    explicit MdlLoader(LoadContext& ctx) : ctx_(ctx), file_(ctx.file), mod_(ctx.module), opt_(ctx.options) {}
    int load();

private:
    void registerChunks(ChunkReader& chunks);
    void onInfo(Reader in);
    void onLaterPatterns(Reader in);
    void onEarlierPatterns(Reader in);
    void startPatterns(int count);
    void setPatternTracks(Pattern& p, std::span<const int> stored);
    void onTracks(Reader in);
    void onInstruments(Reader in);
    void reportInstrument(int i, const mdl::InstrumentRecord& rec, const std::string& name) const;
    void onLaterSamples(Reader in);
    void onEarlierSamples(Reader in);
    void takeSampleInfo(int k, const mdl::SampleInfo& info);
    void onEnvelopes(Reader in, std::vector<mdl::EnvelopeRecord>& records, const char* label);
    void onSampleData(Reader in);
    std::vector<std::uint8_t> sampleData(Reader& in, int k) const;

    void buildTracks();
    void mapInstrumentNumbers();
    void buildEnvelopes();
    void placeSamples();

    LoadContext& ctx_;
    Reader& file_;
    Module& mod_;
    Options& opt_;
    int version_ = 0;

    // Per-load tables, by instrument or sample position.
    std::array<int, kTableEntries> instrumentNumber_{};
    std::array<int, kTableEntries> sampleNumber_{};
    std::array<int, kTableEntries> sampleRate_{};
    std::array<mdl::Packing, kTableEntries> packing_{};
    std::array<int, kTableEntries> volumeEnvelope_{};
    std::array<int, kTableEntries> panEnvelope_{};
    std::vector<mdl::EnvelopeRecord> volumeEnvelopes_;
    std::vector<mdl::EnvelopeRecord> panEnvelopes_;
    // The code of stored track t at t - 1; decoded once the patterns are known.
    std::vector<std::span<const std::uint8_t>> trackCode_;
    bool tracksRead_ = false;
    int patternTrackSlots_ = 0;   // pattern count x channel count when the patterns were read
};

void MdlLoader::onInfo(Reader in) {
    const mdl::InfoRecord h = mdl::readInfoRecord(in);
    ModuleHeader& hd = mod_.header;
    opt_.moduleName = h.songName;
    hd.songLength = static_cast<int>(h.orders.size());
    hd.restartPosition = h.restartPosition;
    hd.initialSpeed = h.speed;
    hd.initialTempo = h.tempo;
    int channels = 0;
    for (const std::uint8_t setting : h.channelSettings) {
        if (setting & mdl::kChannelUnused) break;
        mod_.channels[static_cast<std::size_t>(channels++)].pan = setting * 2;
    }
    hd.channelCount = channels;
    std::copy(h.orders.begin(), h.orders.end(), mod_.orders.begin());
    ctx_.report.header(opt_, hd.songLength, {}, h.composer);
}

void MdlLoader::startPatterns(int count) {
    ModuleHeader& hd = mod_.header;
    hd.patternCount = count;
    patternTrackSlots_ = count * hd.channelCount;
    mod_.patterns.assign(static_cast<std::size_t>(count) + 1, Pattern{});
}

// One track per channel: entries past the channels are not played, and
// channels without an entry play the empty track 0.
void MdlLoader::setPatternTracks(Pattern& p, std::span<const int> stored) {
    p.trackIndex.assign(static_cast<std::size_t>(mod_.header.channelCount), 0);
    std::copy_n(stored.begin(), std::min(stored.size(), p.trackIndex.size()), p.trackIndex.begin());
}

void MdlLoader::onLaterPatterns(Reader in) {
    const int count = in.u8();
    startPatterns(count);
    ctx_.report.group("Stored patterns", count);
    for (int k = 0; k < count; ++k) {
        const mdl::LaterPattern stored = mdl::readLaterPattern(in);
        Pattern& p = mod_.patterns[static_cast<std::size_t>(k)];
        p.rows = stored.lastRow + 1;
        setPatternTracks(p, stored.tracks);
        ctx_.report.step();
    }
    ctx_.report.end();
}

void MdlLoader::onEarlierPatterns(Reader in) {
    const int count = in.u8();
    startPatterns(count);
    ctx_.report.group("Stored patterns", count);
    for (int k = 0; k < count; ++k) {
        const mdl::EarlierPattern stored = mdl::readEarlierPattern(in);
        Pattern& p = mod_.patterns[static_cast<std::size_t>(k)];
        p.rows = kEarlierPatternRows;
        setPatternTracks(p, stored.tracks);
        ctx_.report.step();
    }
    ctx_.report.end();
}

void MdlLoader::onTracks(Reader in) {
    const int count = in.u16le();
    const int channels = mod_.header.channelCount;
    tracksRead_ = true;
    trackCode_.clear();
    ctx_.report.group("Stored tracks  ", count + 1);
    for (int t = 1; t <= count; ++t) {
        const int length = in.u16le();
        trackCode_.push_back(in.span(in.tell(), static_cast<std::uint64_t>(length)));
        in.skip(length);
        if (channels > 0 && t % channels == 0) ctx_.report.step();
    }
    ctx_.report.end();
}

void MdlLoader::reportInstrument(int i, const mdl::InstrumentRecord& rec, const std::string& name) const {
    const Instrument& ins = mod_.instruments[static_cast<std::size_t>(i)];
    const int volumeEnvelope = volumeEnvelope_[static_cast<std::size_t>(i)];
    const int panEnvelope = panEnvelope_[static_cast<std::size_t>(i)];
    // The samples' columns, one indented line each.
    std::string samples;
    for (std::size_t j = 0; j < rec.samples.size(); ++j) {
        char line[96];
        std::snprintf(line, sizeof line, "%s[%1x] V%02x S%02x ", j == 0 ? "\t" : "\n\t\t\t\t", static_cast<unsigned>(j),
                      static_cast<unsigned>(ins.subInstruments[j].volume), static_cast<unsigned>(rec.samples[j].sampleNumber));
        samples += line;
        std::snprintf(line, sizeof line, volumeEnvelope >= 1 ? "v%02x " : "v-- ", volumeEnvelope);
        samples += line;
        std::snprintf(line, sizeof line, panEnvelope >= 1 ? "p%02x " : "p-- ", panEnvelope);
        samples += line;
    }
    ctx_.report.row({rec.number, name, static_cast<int>(rec.samples.size()), std::move(samples)});
}

// The instrument's envelopes, from its first sample record.
int envelopeIndex(int stored) { return (stored & kEnvelopeOn) ? stored & kEnvelopeIndexBits : kNoEnvelope; }

// Each sample of an instrument plays the keys from the one after the
// previous sample's last key up to its own. Keys past the last sample's
// range keep the first sample.
void mapKeys(const mdl::InstrumentRecord& rec, KeyMap& keys) {
    const int kKeys = static_cast<int>(keys.subInstrument.size());
    int first = 0;
    for (std::size_t j = 0; j < rec.samples.size() && first < kKeys; ++j) {
        const int last = std::min(rec.samples[j].lastKey, kKeys - 1);
        for (int k = first; k <= last; ++k)
            keys.subInstrument[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(j);
        first = std::max(first, last + 1);
    }
}

void MdlLoader::onInstruments(Reader in) {
    const int count = in.u8();
    mod_.header.instrumentCount = count;
    mod_.instruments.assign(static_cast<std::size_t>(count), Instrument{});
    ctx_.report.group("Instruments    ", count);
    ctx_.report.table({2}, {}, {"\n[%2X]", " %-32.32s", " %2d ", "%s"});
    for (int i = 0; i < count; ++i) {
        const mdl::InstrumentRecord rec = mdl::readInstrumentRecord(in);
        Instrument& ins = mod_.instruments[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(i);
        instrumentNumber_[at] = rec.number;
        volumeEnvelope_[at] = panEnvelope_[at] = kNoEnvelope;
        const std::string name = recordName(rec.name);
        ins.name = instrumentName(name);
        ins.subInstrumentCount = static_cast<int>(rec.samples.size());
        ins.subInstruments.resize(rec.samples.size());
        mapKeys(rec, ins.keyMap);
        for (std::size_t j = 0; j < rec.samples.size(); ++j) {
            const mdl::InstrumentSample& r = rec.samples[j];
            SubInstrument& sub = ins.subInstruments[j];
            sub.sampleIndex = r.sampleNumber;
            sub.volume = (r.volumeEnvelope & kUseStoredValue) ? r.volume : kMaxVolume;
            sub.pan = (r.panEnvelope & kUseStoredValue) ? std::min(r.pan * 2, 255) : kCentre;
            sub.vibratoRate = r.vibratoRate;
            sub.vibratoDepth = r.vibratoDepth;
            sub.vibratoSweep = r.vibratoSweep;
            sub.vibratoWaveform = r.vibratoWaveform;
            if (j != 0) continue;
            volumeEnvelope_[at] = envelopeIndex(r.volumeEnvelope);
            panEnvelope_[at] = envelopeIndex(r.panEnvelope);
            ins.fadeout = r.fadeout;
        }
        if (!name.empty() || !rec.samples.empty()) reportInstrument(i, rec, name);
        // The table shows the samples from -v 2 on; below, a dot each.
        ctx_.report.stepAt(onlyAt(1), static_cast<int>(rec.samples.size()));
    }
    ctx_.report.end();
}

void MdlLoader::takeSampleInfo(int k, const mdl::SampleInfo& info) {
    const auto at = static_cast<std::size_t>(k);
    sampleNumber_[at] = info.number;
    sampleRate_[at] = saturate(info.rate);
    packing_[at] = mdl::packingOf(info.flags);
    Sample& s = mod_.samples[at];
    s.length = saturate(info.length);
    s.loopStart = saturate(info.loopStart);
    s.loopEnd = saturate(std::uint64_t{info.loopStart} + info.loopLength);
    s.flags = (info.loopLength > 0 ? smp::Loop : 0) | ((info.flags & 0x01) ? smp::Bits16 : 0) |
              ((info.flags & 0x02) ? smp::Bidi : 0);
}

void MdlLoader::onLaterSamples(Reader in) {
    const int count = in.u8();
    mod_.header.sampleCount = count;
    mod_.samples.assign(static_cast<std::size_t>(count), Sample{});
    ctx_.report.group("Sample infos   ", count, false, {2});
    ctx_.report.table({3}, {}, {"\n[%2X]", " %-32.32s ", "%5d", " %05x", "%c", " %05x", " %05x ", "%s"});
    for (int k = 0; k < count; ++k) {
        const mdl::SampleInfo info = mdl::readLaterSampleInfo(in);
        takeSampleInfo(k, info);
        const Sample& s = mod_.samples[static_cast<std::size_t>(k)];
        ctx_.report.row({info.number, recordName(info.name), sampleRate_[static_cast<std::size_t>(k)], s.length,
                         (s.flags & smp::Bits16) ? '+' : ' ', s.loopStart, s.loopEnd,
                         packingText(packing_[static_cast<std::size_t>(k)])});
        ctx_.report.step();
    }
    ctx_.report.end();
}

// Before version 1.0 each sample is also an instrument of that one sample.
void MdlLoader::onEarlierSamples(Reader in) {
    const int count = in.u8();
    ModuleHeader& hd = mod_.header;
    hd.sampleCount = hd.instrumentCount = count;
    mod_.instruments.assign(static_cast<std::size_t>(count), Instrument{});
    mod_.samples.assign(static_cast<std::size_t>(count), Sample{});
    ctx_.report.group("Instruments    ", count);
    ctx_.report.table({2}, {}, {"\n[%2X]", " %-32.32s ", "%5d", " V%02x", " %05x", "%c", " %05x", " %05x ", "%s"});
    for (int k = 0; k < count; ++k) {
        const mdl::SampleInfo info = mdl::readEarlierSampleInfo(in);
        const auto at = static_cast<std::size_t>(k);
        instrumentNumber_[at] = info.number;
        volumeEnvelope_[at] = panEnvelope_[at] = kNoEnvelope;
        Instrument& ins = mod_.instruments[at];
        ins.subInstrumentCount = 1;
        ins.subInstruments.assign(1, SubInstrument{});
        SubInstrument& sub = ins.subInstruments[0];
        sub.sampleIndex = info.number;
        sub.volume = info.volume;
        sub.pan = kCentre;
        takeSampleInfo(k, info);
        const Sample& s = mod_.samples[at];
        ctx_.report.row({info.number, recordName(info.name), sampleRate_[at], info.volume, s.length,
                         (s.flags & smp::Bits16) ? '+' : ' ', s.loopStart, s.loopEnd, packingText(packing_[at])});
        ctx_.report.step();
    }
    ctx_.report.end();
}

void MdlLoader::onEnvelopes(Reader in, std::vector<mdl::EnvelopeRecord>& records, const char* label) {
    const int count = in.u8();
    records.clear();
    for (int k = 0; k < count; ++k) records.push_back(mdl::readEnvelopeRecord(in));
    if (count > 0) ctx_.report.text({2}, "%s: %d\n", label, count);
}

// One sample's data from the chunk, decoded: raw bytes as they are,
// packed ones unpacked, none for a sample stored without data (silent).
// What the chunk does not hold is not made up: the data ends there.
std::vector<std::uint8_t> MdlLoader::sampleData(Reader& in, int k) const {
    const auto length = static_cast<std::size_t>(std::max(0, mod_.samples[static_cast<std::size_t>(k)].length));
    switch (packing_[static_cast<std::size_t>(k)]) {
    case mdl::Packing::Raw: {
        const auto data = in.span(in.tell(), length);
        in.skip(static_cast<std::int64_t>(length));
        return {data.begin(), data.end()};
    }
    case mdl::Packing::Packed8:
    case mdl::Packing::Packed16: {
        const std::uint32_t packedSize = in.u32le();
        const auto packed = in.span(in.tell(), packedSize);
        in.skip(static_cast<std::int64_t>(packedSize));
        return packing_[static_cast<std::size_t>(k)] == mdl::Packing::Packed8 ? mdl::unpack8(packed, length)
                                                                               : mdl::unpack16(packed, length / 2);
    }
    case mdl::Packing::NoData: return std::vector<std::uint8_t>(std::min(length, kMaxSilentBytes), 0);
    }
    return {};
}

void MdlLoader::onSampleData(Reader in) {
    const int count = static_cast<int>(mod_.samples.size());
    ctx_.report.group("Stored samples ", count);
    for (int k = 0; k < count; ++k) {
        const std::vector<std::uint8_t> data = sampleData(in, k);
        ingestFromBytes(ctx_, k, mod_.samples[static_cast<std::size_t>(k)], data);
        ctx_.report.step();
    }
    ctx_.report.end();
}

// The tracks some pattern plays, decoded; every track number a pattern
// names lies within the table afterwards (unknown ones play track 0).
void MdlLoader::buildTracks() {
    ModuleHeader& hd = mod_.header;
    const std::size_t stored = tracksRead_ ? trackCode_.size() + 1 : 0;
    mod_.tracks.assign(std::max(stored, static_cast<std::size_t>(std::max(patternTrackSlots_, 0))), Track{});
    hd.trackCount = static_cast<int>(mod_.tracks.size());
    if (tracksRead_) mod_.tracks[0] = Track(mdl::kMaxTrackRows);
    std::vector<bool> decoded(mod_.tracks.size(), false);
    for (Pattern& p : mod_.patterns) {
        for (int& t : p.trackIndex) {
            if (t < 0 || t >= hd.trackCount) t = 0;
            const auto at = static_cast<std::size_t>(t);
            if (t == 0 || static_cast<std::size_t>(t) >= stored || decoded[at]) continue;
            mod_.tracks[at] = mdl::decodeTrack(trackCode_[at - 1]);
            decoded[at] = true;
        }
    }
}

// Events name instruments by their number in the file: each becomes its
// position in the instrument table, counted from 1.
void MdlLoader::mapInstrumentNumbers() {
    std::array<int, kTableEntries> position{};
    for (std::size_t n = 0; n < position.size(); ++n) position[n] = static_cast<int>(n);
    const int count = std::clamp(mod_.header.instrumentCount, 0,
                                 static_cast<int>(std::min(kTableEntries, mod_.instruments.size())));
    for (int k = count - 1; k >= 0; --k)   // backwards, so the first match wins
        position[static_cast<std::size_t>(instrumentNumber_[static_cast<std::size_t>(k)])] = k + 1;
    for (Track& track : mod_.tracks)
        for (Event& e : track.events)
            if (e.instrument != 0) e.instrument = static_cast<std::uint8_t>(position[e.instrument]);
}

// An envelope that names a record the chunk does not hold is on, with
// sixteen points at 0.
void buildEnvelope(int index, const std::vector<mdl::EnvelopeRecord>& records, Envelope& e,
                   std::vector<EnvelopePoint>& points) {
    e.flags = env::On;
    e.pointCount = mdl::kEnvelopeSteps + 1;
    points.assign(static_cast<std::size_t>(e.pointCount), EnvelopePoint{});
    if (static_cast<std::size_t>(index) >= records.size()) return;
    const mdl::EnvelopeRecord& r = records[static_cast<std::size_t>(index)];
    if (r.sustain & 0x10) e.flags |= env::Sustain;
    if (r.sustain & 0x20) e.flags |= env::Loop;
    e.sustainPoint = r.sustain & 0x0F;
    e.loopStart = r.loop & 0x0F;
    e.loopEnd = r.loop >> 4;
    int count = 1;
    for (int l = 1; l <= mdl::kEnvelopeSteps; ++l) {
        const int step = r.steps[static_cast<std::size_t>(l - 1)];
        if (step == 0) break;
        const EnvelopePoint& before = points[static_cast<std::size_t>(l - 1)];
        points[static_cast<std::size_t>(l)] = {static_cast<std::uint16_t>(before.x + step),
                                               static_cast<std::int16_t>(r.values[static_cast<std::size_t>(l - 1)])};
        count = l + 1;
    }
    e.pointCount = count;
    points.resize(static_cast<std::size_t>(count));
}

void MdlLoader::buildEnvelopes() {
    for (std::size_t i = 0; i < mod_.instruments.size() && i < kTableEntries; ++i) {
        Instrument& ins = mod_.instruments[i];
        if (volumeEnvelope_[i] > 0) buildEnvelope(volumeEnvelope_[i], volumeEnvelopes_, ins.volumeEnvelope, ins.volumePoints);
        if (panEnvelope_[i] > 0) buildEnvelope(panEnvelope_[i], panEnvelopes_, ins.panEnvelope, ins.panPoints);
    }
}

// SubInstruments name samples by their number in the file: each becomes
// the sample's position, and takes the transpose and finetune of its rate.
void MdlLoader::placeSamples() {
    const int count = std::clamp(mod_.header.sampleCount, 0, static_cast<int>(std::min(kTableEntries, mod_.samples.size())));
    for (Instrument& ins : mod_.instruments) {
        for (SubInstrument& sub : ins.subInstruments) {
            for (int k = 0; k < count; ++k) {
                if (sampleNumber_[static_cast<std::size_t>(k)] != sub.sampleIndex) continue;
                sub.sampleIndex = k;
                setMiddleCRate(sub, sampleRate_[static_cast<std::size_t>(k)]);
                break;
            }
        }
    }
}

void MdlLoader::registerChunks(ChunkReader& chunks) {
    const auto on = [&](const char* id, void (MdlLoader::*handler)(Reader)) {
        chunks.on(id, [this, handler](const ChunkReader::Chunk& c) { (this->*handler)(Reader(c.data)); });
    };
    on("IN", &MdlLoader::onInfo);
    on("TR", &MdlLoader::onTracks);
    on("SA", &MdlLoader::onSampleData);
    chunks.on("VE", [this](const ChunkReader::Chunk& c) { onEnvelopes(Reader(c.data), volumeEnvelopes_, "Vol envelopes  "); });
    chunks.on("PE", [this](const ChunkReader::Chunk& c) { onEnvelopes(Reader(c.data), panEnvelopes_, "Pan envelopes  "); });
    if (version_ >= mdl::kLaterLayoutVersion) {
        on("II", &MdlLoader::onInstruments);
        on("PA", &MdlLoader::onLaterPatterns);
        on("IS", &MdlLoader::onLaterSamples);
    } else {
        on("PA", &MdlLoader::onEarlierPatterns);
        on("IS", &MdlLoader::onEarlierSamples);
    }
    chunks.setIdWidth(2);
    chunks.setFlags(ChunkReader::LittleEndianSizes);
}

int MdlLoader::load() {
    file_.seek(0);
    if (!file_.peekIs(mdl::kSignature)) return ld::NotThisFormat;
    file_.skip(static_cast<std::int64_t>(mdl::kSignature.size()));
    version_ = file_.u8();

    // A fresh Module: a loader probed earlier may have left tables behind.
    Module fresh;
    fresh.channels = mod_.channels;
    mod_ = std::move(fresh);
    resetHeader(mod_.header);
    char type[32];
    std::snprintf(type, sizeof type, "DMDL %d.%d", version_ >> 4, version_ & 0x0F);
    opt_.moduleType = type;
    opt_.maxVolume = kMaxVolume;
    opt_.c4Rate = kPcC4Rate;

    ChunkReader chunks;
    registerChunks(chunks);
    chunks.readAll(file_);
    chunks.release();

    buildTracks();
    mapInstrumentNumbers();
    buildEnvelopes();
    placeSamples();
    opt_.flags |= flags::S3mParameters;
    return ld::Loaded;
}

}  // namespace

int loadMdl(LoadContext& ctx) {
    MdlLoader loader(ctx);
    return loader.load();
}

}  // namespace trv
