// SoundFX modules, in the 15-sample (1.3) and 31-sample (2.0) layouts: a
// table of sample lengths, the tag ("SONG"; SoundFX 2.0 writes "SO31") and
// a timer delay that sets the tempo, sample records, the order list, four-channel 64-row patterns of
// Protracker-like events with SoundFX's own effect numbers (after 4 more
// bytes in the 31-sample layout), then the sample data.
//
// The tag lies where MOD and Soundtracker files keep instrument names, so
// the layout must also add up: the sample lengths have to fit the file and
// the patterns the orders name have to be there. Text read as lengths
// never passes that.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/pitch.h"
#include "base/saturate.h"
#include "formats/amiga/commands.h"
#include "formats/common/command_table.h"
#include "formats/common/file_range.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kMaxSongLength = 127;
constexpr std::uint64_t kPatternBytes = kRows * kChannels * 4;
constexpr std::uint64_t kSampleEntryBytes = 30;
constexpr std::uint64_t kSongBlockBytes = 130;
// SoundFX 2.0 leaves 4 bytes between the order list and the patterns.
constexpr std::uint64_t kWideLayoutGap = 4;

// The tempo comes from the delay SoundFX programs into the Amiga's timer
// for each tick: a longer delay is a slower tempo (14212 plays at 125).
constexpr int kTimerTempoFactor = 1776930;
// A delay of 0 would divide by zero: such a file plays at the default tempo.
constexpr int kDefaultTempo = 125;
// The player's tempos end at 255 (what a tempo command can set); a shorter
// delay plays at that tempo rather than in ticks of no length.
constexpr int kMaxTempo = 255;

struct SfxSampleEntry {
    std::string name;             // 22 bytes
    int finetune = 0;             // low nibble, signed: -8..7
    int volume = 0;
    int loopStart = 0;            // bytes
    int loopLengthWords = 0;
};

SfxSampleEntry readSampleEntry(Reader& r) {
    SfxSampleEntry e;
    e.name = r.text(22);
    r.skip(2);   // a length in words; the length table governs
    const int tune = r.u8() & 0x0F;
    e.finetune = tune >= 8 ? tune - 16 : tune;
    e.volume = r.u8();
    e.loopStart = r.u16be();
    e.loopLengthWords = r.u16be();
    return e;
}

struct SfxHeader {
    int samples = 0;              // 15 or 31
    std::vector<std::uint32_t> lengths;
    bool tagged = false;          // the layout's tag after the lengths
    int timerDelay = 0;
    std::vector<SfxSampleEntry> entries;
    int songLength = 0;
    std::array<std::uint8_t, 128> orders{};
};

SfxHeader readHeader(Reader& file, int samples) {
    SfxHeader h;
    h.samples = samples;
    file.seek(0);
    h.lengths.resize(static_cast<std::size_t>(samples));
    for (auto& l : h.lengths) l = file.u32be();
    // SoundFX 2.0 marks its 31-sample files "SO31"; a 31-sample file
    // tagged "SONG" is read as well.
    h.tagged = file.peekIs("SONG") || (samples == 31 && file.peekIs("SO31"));
    file.skip(4);
    h.timerDelay = file.u16be();
    file.skip(14);
    h.entries.resize(static_cast<std::size_t>(samples));
    for (auto& e : h.entries) e = readSampleEntry(file);
    h.songLength = file.u8();
    file.skip(1);
    file.read(h.orders.data(), h.orders.size());
    return h;
}

std::uint64_t headerBytes(int samples) {
    const std::uint64_t gap = samples == 31 ? kWideLayoutGap : 0;
    return 20 + static_cast<std::uint64_t>(samples) * (4 + kSampleEntryBytes) + kSongBlockBytes + gap;
}

int patternCountOf(const SfxHeader& h) {
    const auto used = std::span(h.orders).first(static_cast<std::size_t>(h.songLength));
    return used.empty() ? 1 : 1 + *std::max_element(used.begin(), used.end());
}

// Beyond the tag: the patterns are in the file, and so much sample data
// as the lengths claim could be.
bool layoutFits(const Reader& file, const SfxHeader& h) {
    if (!fits(file, headerBytes(h.samples), kPatternBytes * static_cast<std::uint64_t>(patternCountOf(h)))) return false;
    std::uint64_t total = 0;
    for (std::uint32_t l : h.lengths) total += l;
    return total <= file.size();
}

int tempoOf(int timerDelay) {
    if (timerDelay == 0) return kDefaultTempo;
    return std::min(kTimerTempoFactor / timerDelay, kMaxTempo);
}

// SoundFX effect numbers and what they become; the rest play nothing.
constexpr CommandTable<16> kCommands = [] {
    CommandTable<16> t{};
    t[1] = cmd::asIs(fx::Arpeggio);    // 1 arpeggio
    t[2] = cmd::asIs(fx::PortaDown);   // 2 pitch bend: x down, else y up
    t[5] = cmd::asIs(fx::SetVolume);   // 5 volume up: the sample's volume raised by the parameter
    t[6] = cmd::asIs(fx::SetVolume);   // 6 volume down: the sample's volume lowered by the parameter
    return t;
}();
constexpr unsigned kPitchBend = 2, kVolumeUp = 5, kVolumeDown = 6;
constexpr int kMaxVolume = 64;

}  // namespace

Command sfxCommand(unsigned stored, std::uint8_t p) {
    const Command c = translateCommand(kCommands, stored, p);
    if (stored == kPitchBend) {
        if (p >> 4) return {fx::PortaDown, static_cast<std::uint8_t>(p >> 4)};
        if (p & 0x0F) return {fx::PortaUp, static_cast<std::uint8_t>(p & 0x0F)};
        return {};
    }
    return c;
}

namespace {

// SoundFX sets a new sample's volume from the sample's own, raised by 5xx
// or lowered by 6xx; a row that names no sample keeps the volume it has.
void volumeFromSample(Event& e, unsigned stored, const std::vector<SfxSampleEntry>& entries) {
    if (stored != kVolumeUp && stored != kVolumeDown) return;
    if (e.instrument == 0 || e.instrument > entries.size()) {
        e.effect = e.param = 0;
        return;
    }
    const int base = std::min(entries[e.instrument - 1u].volume, kMaxVolume);
    const int volume = stored == kVolumeUp ? base + e.param : base - e.param;
    e.param = static_cast<std::uint8_t>(std::clamp(volume, 0, kMaxVolume));
}

// Two words in the place of a period and sample are SoundFX's own marks:
// STP stops the channel's sound until its next note; PIC names no note
// (the sound goes on).
constexpr int kStopMark = 0xFFFE, kPicMark = 0xFFFD;

Event decodeEvent(std::span<const std::uint8_t, 4> b, const std::vector<SfxSampleEntry>& entries) {
    Event e;
    const int word = (b[0] << 8) | b[1];
    if (word == kStopMark) {
        e.effect = fx::SetVolume;
        return e;
    }
    if (word == kPicMark) return e;
    e.note = static_cast<std::uint8_t>(periodToNote(((b[0] & 0x0F) << 8) | b[1]));
    e.instrument = static_cast<std::uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
    const Command c = sfxCommand(b[2] & 0x0F, b[3]);
    e.effect = c.effect;
    e.param = c.param;
    volumeFromSample(e, b[2] & 0x0F, entries);
    return e;
}

void buildInstruments(Module& m, const SfxHeader& h, LoadReport& report) {
    m.allocateInstruments();
    report.table({2}, "     Instrument name        Len  LBeg LEnd L Vol Fin\n",
                 {"[%2X]", " %-22.22s", " %04x", " %04x", " %04x", " %c", "  %02x", " %+d", "\n"});
    for (int i = 0; i < h.samples; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        const SfxSampleEntry& e = h.entries[idx];
        Sample& s = m.samples[idx];
        s.length = saturate(h.lengths[idx]);
        s.loopStart = e.loopStart;
        s.loopEnd = e.loopStart + 2 * e.loopLengthWords;
        s.flags = e.loopLengthWords > 1 ? smp::Loop : 0;

        Instrument& ins = m.instruments[idx];
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = cleanedName(e.name);
        s.name = ins.name;
        SubInstrument sub;
        sub.volume = e.volume;
        sub.finetune = e.finetune * 16;
        sub.pan = 128;
        sub.sampleIndex = i;
        ins.subInstruments.assign(1, sub);
        if (!ins.name.empty() || s.length > 2)
            report.row({i, ins.name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', e.volume, e.finetune});
    }
}

void readPatterns(Reader& file, Module& m, const SfxHeader& h, LoadReport& report) {
    const int patterns = m.header.patternCount;
    m.allocatePatterns();
    report.group("Stored patterns", patterns);
    for (int p = 0; p < patterns; ++p) {
        Pattern& pattern = m.patterns[static_cast<std::size_t>(p)];
        pattern.rows = kRows;
        pattern.trackIndex.resize(kChannels);
        for (int c = 0; c < kChannels; ++c) {
            pattern.trackIndex[static_cast<std::size_t>(c)] = p * kChannels + c;
            m.tracks[static_cast<std::size_t>(p * kChannels + c)] = Track(kRows);
        }
        for (int k = 0; k < kRows * kChannels; ++k) {
            std::array<std::uint8_t, 4> raw{};
            file.read(raw.data(), raw.size());
            m.tracks[static_cast<std::size_t>(p * kChannels + k % kChannels)].events[static_cast<std::size_t>(k / kChannels)] =
                decodeEvent(std::span<const std::uint8_t, 4>(raw), h.entries);
        }
        report.step();
    }
}

int loadLayout(LoadContext& ctx, int samples) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    Options& opt = ctx.options;
    auto& head = m.header;

    resetHeader(head);
    const SfxHeader h = readHeader(file, samples);
    if (!h.tagged || h.songLength > kMaxSongLength || !layoutFits(file, h)) return ld::NotThisFormat;

    head.instrumentCount = head.sampleCount = samples;
    head.initialTempo = tempoOf(h.timerDelay);
    std::copy_n(h.orders.begin(), h.songLength, m.orders.begin());
    head.songLength = h.songLength;
    head.patternCount = patternCountOf(h);
    head.trackCount = head.patternCount * kChannels;
    opt.moduleType = samples == 15 ? "SoundFX 1.3" : "SoundFX 2.0";
    ctx.report.header(opt, head.songLength, {}, {});

    buildInstruments(m, h, ctx.report);
    file.seek(headerBytes(samples));
    readPatterns(file, m, h, ctx.report);
    head.flags |= hdr::AmigaRange;

    ctx.report.group("Stored samples ", head.sampleCount, true);
    for (int i = 0; i < samples; ++i) {
        const Sample& s = m.samples[static_cast<std::size_t>(i)];
        // Samples of a word or less are not stored at all.
        if (s.length <= 2) continue;
        ingestFromFile(ctx, file, i, s);
        ctx.report.step();
    }
    ctx.report.end();
    return ld::Loaded;
}

}  // namespace

int loadSfx(LoadContext& ctx) {
    const int result = loadLayout(ctx, 15);
    return result >= 0 ? result : loadLayout(ctx, 31);
}

}  // namespace trv
