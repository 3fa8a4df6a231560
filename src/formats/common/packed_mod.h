#pragma once
// What the Amiga module packers share. Every packer rewrote a 4-channel
// Protracker module (64-row patterns, up to 31 samples, Protracker effects)
// into a layout of its own; each loader reads its layout and hands the
// pieces to these steps, which build the Module the way the MOD loader
// would have built it from the original.
//
// The packers carry no signature worth the name, so each loader checks that
// its header is plausible (counts in range, tables and pattern data inside
// the file) before anything is allocated, and answers "not this format"
// otherwise.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/reader.h"
#include "base/report.h"
#include "load/ingest.h"
#include "load/registry.h"
#include "model/module.h"

namespace trv::packed {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;
inline constexpr int kSamples = 31;
inline constexpr int kMaxOrders = 128;
inline constexpr int kEventBytes = 4;
inline constexpr int kPatternBytes = kRows * kChannels * kEventBytes;   // 1024, a Protracker pattern
inline constexpr int kTrackBytes = kRows * kEventBytes;                 // 256, one channel of one
inline constexpr int kPackedSampleBytes = 8;
inline constexpr int kModInstrumentBytes = 30;
inline constexpr int kModNameBytes = 22;

// Protracker's period list, index 0 standing for "no note"; index 1 (856)
// is the Module's note 37.
inline constexpr std::array<int, 37> kProtrackerPeriods = {
    0,   856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
inline constexpr int kNoteIndexBase = 36;

// A note stored as an index into the period list: 0 stays empty, anything
// that would land beyond the note range is no note either.
std::uint8_t noteFromIndex(int index);

// One sample as a packer describes it; lengths in words, as stored.
struct PackedSample {
    std::string name;       // cleaned; empty for packers that drop names
    int lengthWords = 0;
    int finetune = 0;       // signed, as stored
    int volume = 0;
    int loopStartWords = 0;
    int loopLengthWords = 0;
    std::uint64_t bytes() const { return 2 * static_cast<std::uint64_t>(lengthWords); }
};

// The 8-byte record most packers store: length, signed finetune, volume,
// loop start, loop length. Reads at the cursor.
PackedSample readPackedSample(Reader& file);
// The 30-byte MOD instrument record: a 22-byte name, then the same fields.
// nameBytes bytes of the name are kept.
PackedSample readModInstrument(Reader& file, int nameBytes = kModNameBytes);

std::uint64_t totalSampleBytes(std::span<const PackedSample> samples);

// Whether [offset, offset + length) lies inside the file.
bool fits(const Reader& file, std::uint64_t offset, std::uint64_t length);

// 1 + the highest of the first songLength order bytes.
int patternCountFromOrders(std::span<const std::uint8_t> orders, int songLength);

// Seeks to the start and resets the ModuleHeader: 4 channels, 31
// instruments and samples, speed 6, tempo 125, global volume 64.
void begin(LoadContext& ctx);

// Orders and song length; the pattern count is left to the caller.
void setOrders(Module& module, std::span<const std::uint8_t> orders, int songLength);

// Module type and title, then the common report lines.
void announce(LoadContext& ctx, std::string type, std::string title, std::string_view tracker = {});

// Allocates the instrument and sample tables and fills one one-sample
// instrument per record: finetune 16 x the stored value, loop when the loop
// is longer than a word, fadeout 4095.
void buildInstruments(Module& module, std::span<const PackedSample> samples);

// A finetune beyond three quarters of a semitone either way also moves the
// note one semitone the other way (FC-M and the early Promizers).
void applyFinetuneTranspose(Module& module);

// Allocates the pattern and track tables (trackCount from the header) and
// gives each pattern 64 rows; without a track table, pattern p plays tracks
// 4p .. 4p + 3.
void layOutPatterns(Module& module, bool sequentialTracks = true);
Event& eventAt(Module& module, int pattern, int row, int channel);

// Reads patternCount patterns of 64 rows x 4 channels of fixed-size events
// at the cursor, each turned into an Event by decode, with the "Stored
// patterns" progress line.
template <std::size_t N, class Decode>
void readGridPatterns(LoadContext& ctx, Decode decode);

// Reads `tracks` tracks of 64 fixed-size events from offset, each turned
// into an Event by decode, with the "Stored tracks" progress line (a dot
// every four tracks). For the layouts that store each channel's track once
// and let patterns share it.
template <std::size_t N, class Decode>
void readSharedTracks(LoadContext& ctx, int tracks, std::uint64_t offset, Decode decode);

// "Stored patterns: N " and one dot per pattern (verbosity 1 and above).
void reportPatternsStart(const Options& options, int count);
void reportStep(const Options& options);

// Ingests, in order, every sample longer than minBytes from the cursor,
// with the "Stored samples" progress line; shorter ones are not read.
void readSamples(LoadContext& ctx, int minBytes, SampleEncoding encoding = {});

// Sets the Amiga period range, as Protracker limits it.
void setAmigaRange(Module& module);

template <std::size_t N, class Decode>
void readGridPatterns(LoadContext& ctx, Decode decode) {
    Module& m = ctx.module;
    reportPatternsStart(ctx.options, m.header.patternCount);
    for (int p = 0; p < m.header.patternCount; ++p) {
        for (int row = 0; row < kRows; ++row)
            for (int k = 0; k < kChannels; ++k) {
                std::array<std::uint8_t, N> raw{};
                ctx.file.read(raw.data(), raw.size());
                eventAt(m, p, row, k) = decode(std::span<const std::uint8_t, N>(raw));
            }
        reportStep(ctx.options);
    }
}

template <std::size_t N, class Decode>
void readSharedTracks(LoadContext& ctx, int tracks, std::uint64_t offset, Decode decode) {
    if (ctx.options.verbosity >= 1) report("\nStored tracks  : %d ", tracks);
    ctx.file.seek(offset);
    for (int t = 0; t < tracks; ++t) {
        Track& track = ctx.module.tracks[static_cast<std::size_t>(t)];
        for (int row = 0; row < kRows; ++row) {
            std::array<std::uint8_t, N> raw{};
            ctx.file.read(raw.data(), raw.size());
            track.events[static_cast<std::size_t>(row)] = decode(std::span<const std::uint8_t, N>(raw));
        }
        if (t % 4 == 3) reportStep(ctx.options);
    }
}

}  // namespace trv::packed
