// ChipTracker modules: Protracker's instrument records with 20-character
// names and byte loop starts, the mark "KRIS" where the song length would
// be, four track numbers per song position, and tracks of 4-byte events
// whose note is a note number already.
#include <algorithm>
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

constexpr int kHeaderBytes = 1984;
constexpr int kInstrumentOffset = 22;
constexpr int kNameBytes = 20;
constexpr int kMarkOffset = 952;
constexpr int kSongLengthOffset = 956;
constexpr int kTrackListOffset = 958;
constexpr int kTrackEntryBytes = 2;   // track number, then a byte that is not read
constexpr std::uint8_t kNoNote = 0xA8;

// Halving the byte and adding one gives the note number: 0x30 becomes 25. The empty mark would
// come out as 85 by the same sum, so it is tested first. Numbers above note::Last become no note,
// while instrument and command are still kept.
Event decodeKrisEvent(std::span<const std::uint8_t, kEventBytes> b) {
    Event e;
    if (b[0] != kNoNote) {
        const int n = b[0] / 2 + 1;
        e.note = n <= note::Last ? static_cast<std::uint8_t>(n) : note::None;
    }
    e.instrument = b[1];
    setProtrackerCommand(e, b[2] & 0x0F, b[3]);
    return e;
}

// A sample without data is still listed when it has a name; only unnamed ones of at most two bytes
// are left out.
void reportSamples(LoadReport& report, const Module& m, const std::vector<SampleRecord>& recs) {
    startSampleTable(report, {.nameWidth = 20});
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        if (recs[i].name.empty() && s.length <= 2) continue;
        sampleRow(report, static_cast<int>(i), recs[i].name, s, (s.flags & smp::Loop) != 0, recs[i].volume, recs[i].finetune);
    }
}

}  // namespace

int loadKris(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes) || !file.bytesAtIs(kMarkOffset, "KRIS")) return ld::NotThisFormat;
    const int positions = file.at(kSongLengthOffset);
    if (positions == 0 || positions > kMaxOrders) return ld::NotThisFormat;
    // Entries run four to a position: position 3, channel 2 is entry 14, at 958 + 28 = 986. Even
    // 128 positions end at 1982, inside the header checked above.
    std::vector<int> trackList;
    for (int i = 0; i < positions * kChannels; ++i)
        trackList.push_back(file.at(kTrackListOffset + static_cast<std::uint64_t>(i) * kTrackEntryBytes));
    // The number of tracks is not stored, so the highest number used decides it: 41 means 42
    // tracks. The list cannot be empty here, as a song of no positions was refused.
    const int tracks = 1 + *std::max_element(trackList.begin(), trackList.end());
    if (!fits(file, kHeaderBytes, static_cast<std::uint64_t>(tracks) * kTrackBytes)) return ld::NotThisFormat;

    file.seek(kInstrumentOffset);
    std::vector<SampleRecord> samples;
    // Loop starts are stored in bytes here.
    for (int i = 0; i < kSamples; ++i) samples.push_back(readSampleRecord(file, StoredFinetune::SignedByte, kNameBytes));

    // Each position becomes a pattern of its own, so the orders simply count up. Repetition in the
    // song lives in the track table, where several positions can name the same track.
    std::vector<std::uint8_t> orders(static_cast<std::size_t>(positions));
    for (int i = 0; i < positions; ++i) orders[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Reading the instruments moved the reader, and the title at the very start is read within the
    // next call.
    file.seek(0);
    startPackedSong(ctx, {.type = "ChipTracker", .title = file.text(20), .orders = orders, .songLength = positions,
                          .patterns = positions, .trackTable = trackList, .tracks = tracks, .samples = samples,
                          .rules = {.loopStartScale = 1, .fadeout = kPackerRules.fadeout}});
    reportSamples(ctx.report, m, samples);

    ctx.report.group("Stored patterns", positions);
    // Tracks belong to no single pattern, so the progress steps announced for the positions are
    // all taken before the tracks are read.
    for (int p = 0; p < positions; ++p) ctx.report.step();
    readSharedTracks<kEventBytes>(ctx, tracks, kHeaderBytes, decodeKrisEvent);

    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
