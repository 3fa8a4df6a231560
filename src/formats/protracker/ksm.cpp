// Kefrens Sound Machine modules: 15 samples, a list of four track numbers
// per song position, and tracks of 3-byte events. The samples lie wherever
// their records say; none of them loops.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "model/effects.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 1536;
constexpr int kTitleOffset = 2;
constexpr int kTitleBytes = 13;
constexpr int kSamplesHere = 15;
constexpr int kSampleOffset = 32;
constexpr int kSampleRecordBytes = 32;
constexpr int kTrackListOffset = 512;
constexpr int kEndWordOffset = 1532;
constexpr std::uint8_t kTrackListEnd = 0xFF;
constexpr int kKsmEventBytes = 3;
constexpr int kKsmTrackBytes = kRows * kKsmEventBytes;
// Samples up to this size skip the bounds check in loadKsm, and finishPackedSong gets the same
// limit.
constexpr int kMinSampleBytes = 4;

// Keeps what SampleRecord has no fitting field for: the address of the data, and lengths in bytes
// instead of words.
struct KsmSample {
    std::uint32_t offset = 0;
    int length = 0;        // bytes
    int volume = 0;
    int loopStart = 0;     // bytes
};

// The letters alone are weak evidence, so the last four header bytes must also be all zeros or all
// ones. The size test comes first because the other tests read within the header.
bool isKsm(const Reader& file) {
    if (!fits(file, 0, kHeaderBytes) || file.at(0) != 'M' || file.at(1) != '.' || file.at(15) != 'a') return false;
    Reader end = file.sub(kEndWordOffset, 4);
    const std::uint32_t word = end.u32be();
    return word == 0 || word == 0xFFFFFFFF;
}

// Protracker's commands, the volume slide stored under the pattern break's
// number; slides keep their memory.
constexpr CommandTable<16> kCommands = [] {
    CommandTable<16> t = kProtrackerCommands;
    t[0xD] = cmd::asIs(fx::VolumeSlide);   // D volume slide
    return t;
}();

// The second byte holds the instrument above the command: 0x0D 0x3C 0x20 is note index 13,
// instrument 3, command 0xC with parameter 0x20. Four bits reach instrument 15, the last one the
// format has.
Event decodeKsmEvent(std::span<const std::uint8_t, kKsmEventBytes> b) {
    Event e;
    e.note = noteFromIndex(b[0]);
    e.instrument = static_cast<std::uint8_t>(b[1] >> 4);
    const Command c = translateCommand(kCommands, b[1] & 0x0F, b[2]);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

// Volumes are taken from the instruments, so this can run only after startPackedSong and the loop
// that sets the byte lengths.
void reportSamples(LoadReport& report, const Module& m) {
    // The format keeps neither loops nor finetunes: the columns show blanks and zeros.
    startSampleTable(report, {.heading = "     Len  LBeg LEnd L Vl Ft\n", .nameWidth = 0, .volume = " %02x", .last = " %01x"});
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        if (s.length <= 2) continue;
        sampleRow(report, static_cast<int>(i), {}, s, false, m.instruments[i].subInstruments.at(0).volume, 0);
    }
}

}  // namespace

int loadKsm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!isKsm(file)) return ld::NotThisFormat;

    std::vector<int> trackList;
    // The list stops at its end mark or at the end word, whichever comes first. It therefore holds
    // at most 1020 entries, or 255 positions, and a position number always fits an order byte.
    for (std::uint64_t at = kTrackListOffset; at < kEndWordOffset && file.at(at) != kTrackListEnd; ++at)
        trackList.push_back(file.at(at));
    const int positions = static_cast<int>(trackList.size()) / kChannels;
    if (positions == 0 || positions > static_cast<int>(m.orders.size())) return ld::NotThisFormat;
    // Drops an unfinished last position: 10 entries make 2 positions and keep 8. This comes before
    // the maximum is taken, so that a dropped entry cannot raise the track count.
    trackList.resize(static_cast<std::size_t>(positions * kChannels));
    const int tracks = 1 + *std::max_element(trackList.begin(), trackList.end());
    if (!fits(file, kHeaderBytes, static_cast<std::uint64_t>(tracks) * kKsmTrackBytes)) return ld::NotThisFormat;

    std::array<KsmSample, kSamplesHere> records;
    file.seek(kSampleOffset);
    for (auto& r : records) {
        // Each record gets a reader of its own. The fields used end after 26 bytes, and the main
        // reader moves on by the full 32 whatever was read.
        Reader rec = file.sub(file.tell(), kSampleRecordBytes);
        rec.skip(16);
        r.offset = rec.u32be();
        r.length = rec.u16be();
        r.volume = rec.u8();
        rec.skip(1);
        r.loopStart = rec.u16be();
        file.skip(kSampleRecordBytes);
        // The data may lie anywhere, so each address is checked against the file before the song
        // is set up.
        if (r.length > kMinSampleBytes && !fits(file, r.offset, static_cast<std::uint64_t>(r.length))) return ld::NotThisFormat;
    }

    m.header.instrumentCount = m.header.sampleCount = kSamplesHere;
    std::vector<std::uint8_t> orders(static_cast<std::size_t>(positions));
    for (int i = 0; i < positions; ++i) orders[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Only the volume passes through these records; their lengths stay zero until the byte values
    // are set below.
    std::vector<SampleRecord> samples(kSamplesHere);
    for (int i = 0; i < kSamplesHere; ++i) samples[static_cast<std::size_t>(i)].volume = records[static_cast<std::size_t>(i)].volume;
    file.seek(kTitleOffset);
    startPackedSong(ctx, {.type = "Kefrens Sound Machine", .title = file.text(kTitleBytes), .orders = orders,
                          .songLength = positions, .patterns = positions, .trackTable = trackList, .tracks = tracks,
                          .samples = samples});
    // Lengths count bytes here, and no sample loops.
    for (int i = 0; i < kSamplesHere; ++i) {
        // This must follow startPackedSong, or the empty records would overwrite it. Loop points
        // are kept for the sample table alone, since cleared flags mean no loop. A sample of
        // length 0 leaves its instrument without a subinstrument.
        Sample& s = m.samples[static_cast<std::size_t>(i)];
        const KsmSample& r = records[static_cast<std::size_t>(i)];
        s.length = r.length;
        s.loopStart = r.loopStart;
        s.loopEnd = r.length;
        s.flags = 0;
        m.instruments[static_cast<std::size_t>(i)].subInstrumentCount = s.length != 0 ? 1 : 0;
    }
    reportSamples(ctx.report, m);

    ctx.report.group("Stored patterns", positions);
    readSharedTracks<kKsmEventBytes>(ctx, tracks, kHeaderBytes, decodeKsmEvent);
    // The addresses are listed in sample order, one for each record, because the samples need not
    // follow the tracks or one another.
    std::vector<std::uint64_t> dataAt;
    for (const KsmSample& r : records) dataAt.push_back(r.offset);
    finishPackedSong(ctx, {.minBytes = kMinSampleBytes, .dataAt = dataAt});
    return ld::Loaded;
}

}  // namespace trv
