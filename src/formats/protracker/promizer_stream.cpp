// Promizer 1.0c and 1.8a modules: the packer's replay code, then a header,
// a stream of 16-bit indices (one per row and channel) into a dictionary
// of the distinct Protracker events, and the samples. A position jump or
// pattern break ends its pattern in the stream.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/common/protracker_commands.h"
#include "formats/protracker/promizer.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv::protracker {

namespace {
// Loads a song whose cells are references into a table of distinct events, with all positions
// counted from a start the caller supplies. The tests that can reject the file all come before
// startPackedSong. The stream is read twice: the first pass finds the largest index, which gives
// the size of the event table behind the stream, and the second fills the patterns once that table
// is decoded.
constexpr int kHeaderBytes = 770;
constexpr int kOrderSizeOffset = 256;
constexpr int kOrderOffset = 258;
}  // namespace

int loadPromizerStream(LoadContext& ctx, std::string_view version, std::uint64_t start) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, start, kHeaderBytes)) return ld::NotThisFormat;
    file.seek(start);
    const std::uint64_t sampleData = file.u32be();
    const std::uint64_t streamBytes = file.u32be();
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) samples.push_back(readShortSampleRecord(file));
    if (!samplesSane(samples)) return ld::NotThisFormat;
    file.seek(start + kOrderSizeOffset);
    // The size of the order list is stored in bytes, four to an entry: 40 means 10 orders.
    const int songLength = file.u16be() / 4;
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    std::vector<std::uint32_t> values;
    file.seek(start + kOrderOffset);
    for (int i = 0; i < songLength; ++i) values.push_back(file.u32be());
    // The stored offset counts from the end of its own 4-byte field, hence the 4.
    const std::uint64_t samplesAt = start + 4 + sampleData;
    if (file.size() != samplesAt + totalSampleBytes(samples)) return ld::NotThisFormat;

    // The stream and the dictionary after it must lie inside the file.
    const std::uint64_t streamAt = start + kHeaderBytes;
    if (!fits(file, streamAt, streamBytes)) return ld::NotThisFormat;
    const std::uint64_t indices = streamBytes / 2;
    Reader stream = file.sub(streamAt, indices * 2);
    int dictionarySize = 0;
    for (std::uint64_t i = 0; i < indices; ++i) dictionarySize = std::max<int>(dictionarySize, stream.u16be());
    const std::uint64_t dictionaryAt = streamAt + streamBytes;
    if (!fits(file, dictionaryAt, 4 * static_cast<std::uint64_t>(dictionarySize))) return ld::NotThisFormat;

    const NumberedOrders numbered = numberByValue(values);
    const int patterns = static_cast<int>(numbered.patternCount);
    startPackedSong(ctx, {.type = "Promizer " + std::string(version), .orders = numbered.orders, .songLength = songLength, .patterns = patterns, .samples = samples, .rules = kPackerRulesFarFinetune});
    ctx.report.text({1}, "Stored events  : %d\n", dictionarySize);

    std::vector<Event> dictionary;
    file.seek(dictionaryAt);
    for (int i = 0; i < dictionarySize; ++i) {
        std::array<std::uint8_t, kEventBytes> raw{};
        file.read(raw.data(), raw.size());
        dictionary.push_back(decodeProtrackerEvent(raw));
    }

    ctx.report.group("Stored patterns", patterns);
    stream.seek(0);
    // The order values are only numbered, not used as positions. The stream is read straight
    // through, so pattern p has to be the p-th one stored.
    for (int p = 0; p < patterns; ++p) {
        bool ended = false;
        for (int row = 0; row < kRows && !ended; ++row)
            for (int k = 0; k < kChannels && !ended; ++k) {
                const int index = stream.u16be();
                // The table has as many entries as the largest index: if that is 5, it holds 0 to
                // 4, and a cell with index 5 is left as it was.
                if (index >= dictionarySize) continue;
                const Event& e = dictionary[static_cast<std::size_t>(index)];
                eventAt(m, p, row, k) = e;
                // Both loops test this, so nothing after the jump is read, even in the same row,
                // and the next index belongs to the next pattern.
                ended = e.effect == fx::PositionJump || e.effect == fx::PatternBreak;
            }
        ctx.report.step();
    }
    file.seek(samplesAt);
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv::protracker
