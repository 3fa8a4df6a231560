// Pha Packer modules: 14-byte sample records with the file offset of each
// sample's data, an order list of pattern offsets, the samples, then the
// patterns as streams of byte pairs in which an event may carry a count of
// rows that repeat it. The counts run on across pattern ends.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "formats/protracker/promizer.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 960;
constexpr int kRecordBytes = 14;
constexpr int kOrderSizeOffset = 434;
constexpr int kOrderOffset = 448;
constexpr std::uint8_t kRepeatMark = 0xFF;

struct PhaSample {
    SampleRecord sample;
    std::uint32_t dataOffset = 0;
};

PhaSample readPhaSample(Reader& file) {
    PhaSample s;
    s.sample.lengthWords = file.u16be();
    file.skip(1);
    s.sample.volume = file.u8();
    s.sample.loopStartWords = file.u16be();
    s.sample.loopLengthWords = file.u16be();
    s.dataOffset = file.u32be();
    s.sample.finetune = file.s8();
    file.skip(1);
    return s;
}

struct Pair {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
};

// The pattern stream: one pair always in hand, a repeat count and the last
// event of every channel.
class PairStream {
public:
    explicit PairStream(Reader& file) : file_(file) {}
    void startAt(std::uint64_t offset) {
        file_.seek(offset);
        next();
    }
    Event event(int channel) {
        auto k = static_cast<std::size_t>(channel);
        if (repeats_[k] > 0) {
            --repeats_[k];
            return last_[k];
        }
        Event e;
        e.note = noteFromIndex(hand_.b / 2);
        e.instrument = static_cast<std::uint8_t>(hand_.a & 0x3F);
        next();
        setProtrackerCommand(e, hand_.a & 0x0F, hand_.b);
        last_[k] = e;
        next();
        if (hand_.a == kRepeatMark) {
            repeats_[k] = kRepeatMark - hand_.b;
            next();
        }
        return e;
    }

private:
    void next() {
        hand_.a = file_.u8();
        hand_.b = file_.u8();
    }
    Reader& file_;
    Pair hand_;
    std::array<int, kChannels> repeats_{};
    std::array<Event, kChannels> last_{};
};

}  // namespace

int loadPp10(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;
    std::vector<PhaSample> records;
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) {
        records.push_back(readPhaSample(file));
        samples.push_back(records.back().sample);
    }
    if (!samplesSane(samples) || records[0].dataOffset != kHeaderBytes) return ld::NotThisFormat;
    // The samples lie one after the other from the end of the header, the
    // patterns after them.
    const std::uint64_t patternsAt = kHeaderBytes + totalSampleBytes(samples);
    if (!fits(file, patternsAt, 1)) return ld::NotThisFormat;
    for (const PhaSample& s : records)
        if (s.sample.lengthWords > 0 && !fits(file, s.dataOffset, s.sample.bytes())) return ld::NotThisFormat;
    file.seek(kOrderSizeOffset);
    const int songLength = file.u16be() / 4;
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    file.seek(kOrderOffset);
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < songLength; ++i) {
        offsets.push_back(file.u32be());
        if (offsets.back() < patternsAt || !fits(file, offsets.back(), 1)) return ld::NotThisFormat;
    }

    const NumberedOrders numbered = numberByValue(offsets);
    const int patterns = static_cast<int>(numbered.patternCount);
    startPackedSong(ctx, {.type = "Pha Packer", .orders = numbered.orders, .songLength = songLength, .patterns = patterns, .samples = samples});

    // The samples come before the patterns here.
    file.seek(kHeaderBytes);
    finishPackedSong(ctx);

    ctx.report.group("Stored patterns", patterns);
    std::vector<std::uint32_t> starts(offsets);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    PairStream stream(file);
    for (int p = 0; p < patterns; ++p) {
        stream.startAt(starts[static_cast<std::size_t>(p)]);
        for (int row = 0; row < kRows; ++row)
            for (int k = 0; k < kChannels; ++k) eventAt(m, p, row, k) = stream.event(k);
        ctx.report.step();
    }
    ctx.report.end();
    return ld::Loaded;
}

}  // namespace trv
