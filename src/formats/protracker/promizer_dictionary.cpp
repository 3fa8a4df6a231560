// Promizer 2.0 and 4.0 modules: replay code (2.0) or a mark (4.0), a
// header with 16-bit order values and the sample records, a stream of
// 16-bit indices into a dictionary of 4-byte events of the packer's own
// layout, and the samples. A position jump or pattern break ends its
// pattern in the stream.
#include <array>
#include <string>
#include <vector>

#include "formats/common/protracker_commands.h"
#include "formats/protracker/promizer.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv::protracker {

namespace {

constexpr int kHeaderBytes = 516;
constexpr int kOrderSizeOffset = 2;
constexpr int kSampleOffset = 260;
constexpr int kSampleDataOffset = 508;
constexpr int kSampleGap = 4;   // bytes between the dictionary and the samples

Event decodeEntry(std::span<const std::uint8_t, kEventBytes> e) {
    Event ev;
    ev.note = noteFromIndex(e[1] / 2);
    ev.instrument = static_cast<std::uint8_t>(e[0] >> 2);
    setProtrackerCommand(ev, e[2] & 0x0F, e[3]);
    return ev;
}

}  // namespace

int loadPromizerDictionary(LoadContext& ctx, const PromizerDictionaryLayout& layout) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    const std::uint64_t start = layout.start;
    begin(ctx);
    if (!fits(file, start, kHeaderBytes)) return ld::NotThisFormat;
    if (!layout.mark.empty() && !file.bytesAtIs(0, layout.mark)) return ld::NotThisFormat;
    file.seek(start + kOrderSizeOffset);
    const int songLength = file.u16be() / 4;
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    std::vector<std::uint32_t> values;
    for (int i = 0; i < songLength; ++i) values.push_back(file.u16be());
    file.seek(start + kSampleOffset);
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));
    if (!samplesSane(samples)) return ld::NotThisFormat;
    file.seek(start + kSampleDataOffset);
    const std::uint64_t x = file.u32be();
    const std::uint64_t y = file.u32be();
    const std::uint64_t sampleBytes = totalSampleBytes(samples);
    const std::uint64_t size = file.size();
    if (size != start + x + kSampleGap + sampleBytes && size != start + x + sampleBytes) return ld::NotThisFormat;
    // The stream runs from the header to the dictionary, the dictionary to
    // the sample data.
    if (y < kHeaderBytes || x < y || !fits(file, start + y, x - y)) return ld::NotThisFormat;

    const NumberedOrders numbered = numberByValue(values);
    const int patterns = static_cast<int>(numbered.patternCount);
    startPackedSong(ctx, {.type = "Promizer " + std::string(layout.version), .orders = numbered.orders, .songLength = songLength, .patterns = patterns, .samples = samples,
                          .rules = {.finetuneScale = layout.finetuneScale, .fadeout = kPackerRules.fadeout}});
    ctx.report.text({1}, "Stored events  : %d\n", static_cast<int>(x - y));

    std::vector<Event> dictionary;
    file.seek(start + y);
    for (std::uint64_t i = 0; i < (x - y) / kEventBytes; ++i) {
        std::array<std::uint8_t, kEventBytes> raw{};
        file.read(raw.data(), raw.size());
        dictionary.push_back(decodeEntry(raw));
    }

    ctx.report.group("Stored patterns", patterns);
    Reader stream = file.sub(start + kHeaderBytes, y - kHeaderBytes);
    for (int p = 0; p < patterns; ++p) {
        bool ended = false;
        for (int row = 0; row < kRows && !ended; ++row)
            for (int k = 0; k < kChannels && !ended; ++k) {
                const std::size_t index = stream.u16be();
                if (index >= dictionary.size()) continue;
                Event e = dictionary[index];
                ended = e.effect == fx::PositionJump || e.effect == fx::PatternBreak;
                eventAt(m, p, row, k) = e;
            }
        ctx.report.step();
    }
    file.seek(start + x + (layout.samplesAfterGap ? kSampleGap : 0));
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv::protracker
