// The early Soundtracker modules: 15 instruments, no signature. With nothing
// to recognise them by, a file is taken only when every instrument record is
// one a Soundtracker could have written and the file is as long as the
// layout says, within 8 KB. The effects the patterns use tell which
// tracker wrote it.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/formats.h"
#include "formats/protracker/mod.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/pattern_reader.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_loop.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

using protracker::SampleRecord;
using protracker::SoundtrackerHeader;
constexpr int kRecords = protracker::kSoundtrackerSamples;
constexpr std::uint64_t kPatternBytes = protracker::kPatternBytes;
constexpr int kMaxPatterns = 127;
constexpr int kMaxSongLength = 127;
constexpr int kMaxWords = 0x8000;         // 64 KB, the most a sample can hold
constexpr int kMaxVolume = 64;
constexpr int kMaxFinetuneByte = 15;
constexpr std::int64_t kSizeSlack = 8192; // trailing or missing bytes a real file may have
constexpr std::int64_t kMinSampleBytes = 8;
// Soundtracker 2.x keeps its timer tempo where later trackers keep the
// restart position: 0x78 (and the 0 of older files) is the vertical-blank
// 125 BPM; any other value v sets the CIA timer to (240 - v) x 122 ticks of
// the 709379 Hz clock, 2.5 ticks to the beat. 240 and above leave no timer.
constexpr int kDefaultTempoByte = 0x78;
constexpr int kTimerLimit = 240;
constexpr double kCiaClock = 709379.0;
constexpr int kTimerScale = 122;
constexpr int kMinTempo = 32, kMaxTempo = 255;

bool isTimerTempo(int byte) { return byte != 0 && byte != kDefaultTempoByte && byte < kTimerLimit; }

int timerTempo(int byte) {
    const double bpm = kCiaClock * 2.5 / ((kTimerLimit - byte) * kTimerScale);
    return std::clamp(static_cast<int>(std::lround(bpm)), kMinTempo, kMaxTempo);
}

// What the header says about the file, once it passed the checks.
struct Plausible {
    bool laterTracker = false;            // an empty record with loop length 1
    std::int64_t sizeError = 0;           // file size minus the layout's size
};

// Every test a record must pass; any failure means the file is no
// Soundtracker module. Loop starts count bytes here.
bool plausibleRecord(const SampleRecord& r, bool& laterTracker) {
    const int length = r.lengthWords;
    const int loopStartWords = r.loopStartWords / 2;
    const int loopLength = r.loopLengthWords;
    if (r.volume > kMaxVolume || r.finetuneByte > kMaxFinetuneByte) return false;
    if (length > kMaxWords || loopStartWords > kMaxWords || loopLength > kMaxWords) return false;
    if (loopLength > 1 && length < loopLength) return false;
    if (length < loopStartWords) return false;
    if (length == 0) {
        if (r.loopStartWords != 0) return false;
        if (loopLength == 1) laterTracker = true;
    } else if (loopStartWords == length) {
        return false;
    }
    return true;
}

int patternCountOf(const SoundtrackerHeader& h) {
    return 1 + *std::max_element(h.orders.begin(), h.orders.end());
}

bool plausible(const SoundtrackerHeader& h, std::uint64_t fileSize, Plausible& out) {
    const int patterns = patternCountOf(h);
    if (patterns > kMaxPatterns || h.songLength < 1 || h.songLength > kMaxSongLength) return false;
    std::int64_t sampleBytes = 0;
    for (const auto& r : h.samples) {
        if (!plausibleRecord(r, out.laterTracker)) return false;
        sampleBytes += 2 * static_cast<std::int64_t>(r.lengthWords);
    }
    if (sampleBytes < kMinSampleBytes) return false;
    const std::int64_t layout =
        static_cast<std::int64_t>(patterns * kPatternBytes + protracker::kSoundtrackerHeaderBytes) + sampleBytes;
    out.sizeError = static_cast<std::int64_t>(fileSize) - layout;
    return std::llabs(out.sizeError) <= kSizeSlack;
}

// The effect numbers (0..15) a module's patterns use: a bit per number, as
// Protracker decoding leaves it; 0 only with a parameter.
using EffectsUsed = std::bitset<16>;

// The trackers in the order they grew their command sets: the first whose
// set holds every effect the patterns use is the oldest that could have
// written them.
struct Compatibility {
    unsigned effects;   // bit n: effect n
    const char* tracker;
};

constexpr unsigned bits(unsigned low, unsigned high) {
    unsigned m = 0;
    for (unsigned b = low; b <= high; ++b) m |= 1u << b;
    return m;
}

constexpr Compatibility kCompatibility[] = {
    {0, "MasterSoundtracker 1.1"},
    {bits(1, 2), "Ultimate Soundtracker"},
    {bits(0, 2) | 1u << 0xC | 1u << 0xE | 1u << 0xF, "Soundtracker IX"},
    {bits(0, 2) | bits(0xB, 0xF), "D.O.C. Soundtracker"},
    {bits(0, 2) | bits(0xA, 0xF), "Soundtracker 2.3/2.4"},
    {bits(0, 5) | bits(0xA, 0xF), "Noisetracker 1.0/1.2"},
    {bits(0, 5) | 1u << 7 | bits(0xA, 0xF), "Noisetracker 2.0"},
    {bits(0, 0xF) & ~(1u << 8), "Protracker"},
};

const char* compatibleTracker(const EffectsUsed& used) {
    const auto set = static_cast<unsigned>(used.to_ulong());
    for (const auto& c : kCompatibility)
        if ((set & ~c.effects) == 0) return c.tracker;
    return nullptr;
}

// Ultimate Soundtracker had two commands: 1xy an arpeggio and 2xy a pitch
// bend (2 0y bends up by y periods a tick, 2 x0 down by x). The later
// Soundtrackers made 1 and 2 the portamentos that Protracker decoding
// assumes. A module that uses no command but these two is Ultimate
// Soundtracker's, unless every 1xy is 101 or 102: too small for an
// arpeggio anyone wrote, and the usual portamento up.
bool ultimateCommands(const EffectsUsed& used, bool arpeggioLikeOne) {
    return used.any() && (used & ~EffectsUsed(bits(1, 2))).none() && (!used.test(1) || arpeggioLikeOne);
}

// Turns the Protracker reading of 1xy and 2xy back into what Ultimate
// Soundtracker meant by them.
void useUltimateCommands(Module& m) {
    for (Track& t : m.tracks)
        for (Event& e : t.events) {
            if (e.effect == fx::PortaUp) {
                e.effect = fx::Arpeggio;
            } else if (e.effect == fx::PortaDown) {
                if ((e.param & 0x0F) != 0) {
                    e.effect = fx::PortaUp;
                    e.param &= 0x0F;
                } else {
                    e.param >>= 4;
                }
            }
        }
}

}  // namespace

int loadM15(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    Options& o = ctx.options;
    file.seek(0);
    resetHeader(m.header);
    m.header.instrumentCount = m.header.sampleCount = kRecords;

    const SoundtrackerHeader h = protracker::readSoundtrackerHeader(file);
    Plausible found;
    if (!plausible(h, file.size(), found)) return ld::NotThisFormat;

    m.header.songLength = h.songLength;
    if (isTimerTempo(h.restartByte)) {
        m.header.initialTempo = timerTempo(h.restartByte);
        m.header.restartPosition = 0;
    } else {
        m.header.restartPosition = h.restartByte < h.songLength ? h.restartByte : 0;
    }
    std::copy(h.orders.begin(), h.orders.end(), m.orders.begin());
    m.header.patternCount = patternCountOf(h);
    m.header.trackCount = 4 * m.header.patternCount;

    // Soundtracker played any loop longer than one word, from a byte offset.
    protracker::buildInstruments(m, h.samples, {.loopStartScale = 1, .maxVolume = 64});

    o.moduleName = h.title;
    o.moduleType = "15 instrument module";
    ctx.report.header(o, m.header.songLength, found.laterTracker ? "Sound/Noisetracker" : "old Soundtracker", "");
    if (found.sizeError != 0) ctx.report.text({1}, "File size error: %lld\n", static_cast<long long>(found.sizeError));
    mod::reportInstruments(ctx.report, m, h.samples, false, mod::LoopMark::StoredLength);

    EffectsUsed used;
    bool arpeggioLikeOne = false;
    layOutPatterns(m, protracker::kRows);
    protracker::readGridPatterns<protracker::kEventBytes>(ctx, [&](std::span<const std::uint8_t, 4> raw) {
        // What the composer used, before the MOD loader's own translations
        // (E8x as a pan).
        const Event stored = decodeProtrackerEvent(raw);
        if (stored.effect != fx::Arpeggio || stored.param != 0) used.set(stored.effect & 0x0F);
        if (stored.effect == fx::PortaUp && stored.param > 2) arpeggioLikeOne = true;
        return mod::decodeModEvent(raw);
    });
    if (ultimateCommands(used, arpeggioLikeOne)) useUltimateCommands(m);
    if (const char* tracker = compatibleTracker(used)) ctx.report.text({1}, "\nCompatibility  : %s", tracker);

    // Soundtracker's periods stay within the Amiga's range.
    m.header.flags |= hdr::AmigaRange;
    protracker::readSamples(ctx);
    return ld::Loaded;
}

}  // namespace trv
