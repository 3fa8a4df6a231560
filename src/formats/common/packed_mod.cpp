/*
 * Turns a packer's header and event data into a Module in steps that depend on one another. begin
 * resets the header, setOrders and the loader fill in the counts, and announce reports them.
 * buildInstruments and layOutPatterns then size the tables from those counts, after which events
 * can be stored through eventAt. readSamples comes last in the chain, since it goes by the sample
 * lengths that buildInstruments set.
 */
#include "formats/common/packed_mod.h"

#include <algorithm>

#include "base/report.h"
#include "load/ingest.h"
#include "load/report.h"
#include "load/toolkit.h"

namespace trv::packed {

namespace {
constexpr int kFadeout = 4095;
constexpr int kTransposeLimit = 48;   // 1/128 semitones
}

std::uint8_t noteFromIndex(int index) {
    if (index <= 0) return note::None;
    const int n = index + kNoteIndexBase;
    return n <= note::Last ? static_cast<std::uint8_t>(n) : note::None;
}

PackedSample readPackedSample(Reader& file) {
    PackedSample s;
    s.lengthWords = file.u16be();
    s.finetune = file.s8();
    s.volume = file.u8();
    s.loopStartWords = file.u16be();
    s.loopLengthWords = file.u16be();
    return s;
}

PackedSample readModInstrument(Reader& file, int nameBytes) {
    // All 22 bytes are consumed whatever nameBytes says, so the numeric fields after the name are
    // read from the right place.
    const auto name = file.bytes(kModNameBytes);
    const auto kept = static_cast<std::size_t>(std::clamp(nameBytes, 0, kModNameBytes));
    std::string text(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(kept));
    // Cuts at the first NUL. Without one, find returns npos and min keeps the whole text.
    text.resize(std::min(text.size(), text.find('\0')));
    PackedSample s = readPackedSample(file);
    s.name = cleanedName(text);
    return s;
}

std::uint64_t totalSampleBytes(std::span<const PackedSample> samples) {
    std::uint64_t sum = 0;
    for (const auto& s : samples) sum += s.bytes();
    return sum;
}

bool fits(const Reader& file, std::uint64_t offset, std::uint64_t length) {
    // The offset is tested first, so the subtraction cannot wrap, and offset + length, which could
    // overflow, is never formed.
    return offset <= file.size() && length <= file.size() - offset;
}

int patternCountFromOrders(std::span<const std::uint8_t> orders, int songLength) {
    // A negative song length becomes 0 before the cast, which would otherwise make it a huge
    // unsigned count.
    const auto n = std::min(orders.size(), static_cast<std::size_t>(std::max(songLength, 0)));
    const auto first = orders.first(n);
    // Orders 0, 3, 1 give 4 patterns; an empty list still gives 1.
    return first.empty() ? 1 : 1 + *std::max_element(first.begin(), first.end());
}

void begin(LoadContext& ctx) {
    ctx.file.seek(0);
    ctx.file.clearShort();
    resetHeader(ctx.module.header);
}

void setOrders(Module& module, std::span<const std::uint8_t> orders, int songLength) {
    // The header gets the count really copied, which is below the stored song length when either
    // order list is shorter.
    const auto n = std::min({orders.size(), module.orders.size(), static_cast<std::size_t>(std::max(songLength, 0))});
    std::copy_n(orders.begin(), n, module.orders.begin());
    module.header.songLength = static_cast<int>(n);
}

void announce(LoadContext& ctx, std::string type, std::string title, std::string_view tracker) {
    ctx.options.moduleType = std::move(type);
    if (!title.empty()) ctx.options.moduleName = std::move(title);
    // The song length comes from the header, so setOrders has to run before this.
    reportModuleHeader(ctx.options, ctx.module.header.songLength, tracker, {});
}

void buildInstruments(Module& module, std::span<const PackedSample> samples) {
    module.allocateInstruments();
    const auto count = std::min(samples.size(), module.instruments.size());
    for (std::size_t i = 0; i < count; ++i) {
        const PackedSample& rec = samples[i];
        Sample& s = module.samples[i];
        s.length = 2 * rec.lengthWords;
        s.loopStart = 2 * rec.loopStartWords;
        s.loopEnd = s.loopStart + 2 * rec.loopLengthWords;
        // A loop length of one word is Protracker's way of saying that the sample has no loop.
        s.flags = rec.loopLengthWords > 1 ? smp::Loop : 0;

        Instrument& ins = module.instruments[i];
        ins.name = rec.name;
        ins.fadeout = kFadeout;
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        SubInstrument sub;
        sub.volume = rec.volume;
        sub.pan = 128;
        // Eighths of a semitone become 1/128 semitones: a stored -3 gives -48.
        sub.finetune = 16 * rec.finetune;
        sub.sampleIndex = static_cast<int>(i);
        ins.subInstruments.assign(1, sub);
    }
}

// Runs after buildInstruments, which replaces the SubInstruments and with them any transpose. A
// stored finetune of 3 gives 48 and stays put; 4 gives 64 and sets transpose to -1. The finetune
// itself is kept.
void applyFinetuneTranspose(Module& module) {
    for (Instrument& ins : module.instruments)
        for (SubInstrument& sub : ins.subInstruments) {
            if (sub.finetune > kTransposeLimit) sub.transpose = -1;
            if (sub.finetune < -kTransposeLimit) sub.transpose = 1;
        }
}

void layOutPatterns(Module& module, bool sequentialTracks) {
    module.allocatePatterns();
    // Every track gets its 64 rows here, before any event is written: eventAt and the track
    // readers index existing rows and add none.
    for (Track& t : module.tracks) t = Track(kRows);
    for (int p = 0; p < module.header.patternCount; ++p) {
        Pattern& pattern = module.patterns[static_cast<std::size_t>(p)];
        pattern.rows = kRows;
        pattern.trackIndex.assign(kChannels, 0);
        // Without sequential tracks all four entries stay 0, so the loader must fill in its own
        // track numbers before eventAt can find the right track.
        if (!sequentialTracks) continue;
        // Pattern 2 plays tracks 8 to 11, so trackCount must be at least four times patternCount.
        for (int k = 0; k < kChannels; ++k) pattern.trackIndex[static_cast<std::size_t>(k)] = p * kChannels + k;
    }
}

Event& eventAt(Module& module, int pattern, int row, int channel) {
    // The at() calls throw std::out_of_range on a bad pattern, channel, track or row instead of
    // touching memory outside the tables.
    const int track = module.patterns.at(static_cast<std::size_t>(pattern)).trackIndex.at(static_cast<std::size_t>(channel));
    return module.tracks.at(static_cast<std::size_t>(track)).events.at(static_cast<std::size_t>(row));
}

void reportPatternsStart(const Options& options, int count) {
    if (options.verbosity >= 1) report("Stored patterns: %d ", count);
}

void reportStep(const Options& options) {
    if (options.verbosity >= 1) report(".");
}

void readSamples(LoadContext& ctx, int minBytes, SampleEncoding encoding) {
    const Options& o = ctx.options;
    Module& m = ctx.module;
    if (o.verbosity >= 1) report("\nStored samples : %d ", m.header.sampleCount);
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        // A skipped sample does not move the cursor, so the next one is read from the same place.
        if (m.samples[i].length <= minBytes) continue;
        ingestFromFile(ctx, ctx.file, static_cast<int>(i), m.samples[i], encoding);
        reportStep(o);
    }
    if (o.verbosity >= 1) report("\n");
}

void setAmigaRange(Module& module) { module.header.flags |= hdr::AmigaRange; }

}  // namespace trv::packed
