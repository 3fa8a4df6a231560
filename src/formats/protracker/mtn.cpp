// Soundtracker 2.6 and Ice Tracker modules (MnemoTroN): Protracker events
// stored as 64-row tracks, and patterns that name four tracks each, so
// that a track used twice is stored once. Patterns play in stored order.
#include <array>
#include <string>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

// The track list has room for 128 patterns x 4 tracks = 512 bytes, from 952 to 1464; the four
// signature bytes end the header at 1468.
constexpr int kHeaderBytes = 1468;
constexpr int kInstrumentOffset = 20;
constexpr int kSongLengthOffset = 950;
constexpr int kTrackCountOffset = 951;
constexpr int kTrackListOffset = 952;
constexpr int kSignatureOffset = 1464;
// The finetune byte counts in 72nds of a finetune step.
constexpr int kFinetuneDivisor = 72;
constexpr int kMinSampleBytes = 4;

// The length 4 is spelled out so that the zero byte is compared too; a view made from the plain
// literal would stop after "MTN". A null result makes loadMtn refuse the file.
const char* trackerOf(const Reader& file) {
    if (file.bytesAtIs(kSignatureOffset, std::string_view("MTN\0", 4))) return "Soundtracker";
    if (file.bytesAtIs(kSignatureOffset, "IT10")) return "Ice Tracker";
    return nullptr;
}

// The names come separately because loadMtn takes them out of the records. There must be one for
// each sample in the module, or at() throws.
void reportSamples(LoadReport& report, const Module& m, const std::vector<std::string>& names) {
    startSampleTable(report, {.heading = "     Instrument name        Len  LBeg LEnd L Vl Ft\n", .volume = " %02x", .last = " %01x"});
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        const std::string& name = names.at(i);
        if (name.empty() && s.length <= 2) continue;
        const SubInstrument& sub = m.instruments[i].subInstruments.at(0);
        sampleRow(report, static_cast<int>(i), name, s, (s.flags & smp::Loop) != 0, sub.volume, sub.finetune / 16);
    }
}

}  // namespace

int loadMtn(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    const char* tracker = trackerOf(file);
    if (!tracker || !fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;

    const int patterns = file.at(kSongLengthOffset);
    const int tracks = file.at(kTrackCountOffset);
    // The upper bound keeps the list below within its 512 bytes and the orders within their array.
    if (patterns == 0 || patterns > kMaxOrders || tracks == 0) return ld::NotThisFormat;
    std::vector<int> trackList;
    for (int i = 0; i < patterns * kChannels; ++i) {
        const int t = file.at(kTrackListOffset + static_cast<std::uint64_t>(i));
        // Entries index the stored tracks, so with 10 tracks the highest valid value is 9.
        if (t >= tracks) return ld::NotThisFormat;
        trackList.push_back(t);
    }
    if (!fits(file, kHeaderBytes, static_cast<std::uint64_t>(tracks) * kTrackBytes)) return ld::NotThisFormat;

    const std::string title = file.text(20);
    file.seek(kInstrumentOffset);
    std::vector<SampleRecord> samples;
    std::vector<std::string> names;
    for (int i = 0; i < kSamples; ++i) {
        SampleRecord s = readSampleRecord(file);
        // Whole steps only: 144 gives 2, and 255, the highest byte, gives 3.
        s.finetune = s.finetuneByte / kFinetuneDivisor;
        names.push_back(std::move(s.name));   // shown in the report, not kept
        // A moved-from string has no guaranteed contents, so it is emptied explicitly.
        s.name.clear();
        samples.push_back(std::move(s));
    }

    // With no order list in the file, each position plays the pattern of its own number: three
    // patterns give 0, 1, 2. The rest stays zero, beyond the song length.
    std::array<std::uint8_t, kMaxOrders> orders{};
    for (int i = 0; i < patterns; ++i) orders[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    startPackedSong(ctx, {.type = "MnemoTroN Soundtracker 2.6", .title = title, .tracker = tracker, .orders = orders,
                          .songLength = patterns, .patterns = patterns, .trackTable = trackList, .tracks = tracks,
                          .samples = samples});
    // The table reads the module's samples and instruments, so it has to wait for startPackedSong.
    reportSamples(ctx.report, m, names);

    ctx.report.group("Stored patterns", patterns);
    // Each stored track is read once, however many patterns name it; trackList makes the
    // connection.
    readSharedTracks<kEventBytes>(ctx, tracks, kHeaderBytes, decodeProtrackerEvent);

    finishPackedSong(ctx, {.minBytes = kMinSampleBytes});
    return ld::Loaded;
}

}  // namespace trv
