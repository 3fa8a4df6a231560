// The Player 6.0a modules: a small header, four track offsets per
// pattern, and tracks compressed with repeat counts and back references to
// runs of earlier events. Samples may share the data of an earlier one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

using namespace protracker;

constexpr std::uint64_t kScanBytes = 8192;   // detection looks no further
constexpr int kRecordBytes = 6;
constexpr int kTrackOffsetBytes = 8;         // four 16-bit offsets per pattern
constexpr int kMaxPatterns = 127;
constexpr int kMaxSamples = 31;
constexpr int kPackedSamplesBit = 0x40;
constexpr int kSampleCountMask = 0x3F;
constexpr int kNoLoop = 0xFFFF;
constexpr int kCopyFirst = 0xFF01;           // length words from here on name an earlier sample
constexpr std::uint8_t kOrderEnd = 0xFF;
constexpr std::uint8_t kBackReference = 0x80;
constexpr int kMaxEventByte = 0x49;          // note 36 with the high instrument bit

// Values stay in the file's units: length and loop start count 16-bit words and the finetune is a
// raw nibble. From kCopyFirst on, lengthWord is a reference to an earlier record and not a length.
struct P60Sample {
    int lengthWord = 0;
    int finetune = 0;
    int volume = 0;
    int loopStartWord = 0;
};

// Valid only after readHeader has returned true. The track offsets count from patternDataOffset,
// while sampleDataOffset counts from the start of the file.
struct P60Header {
    int sampleDataOffset = 0;
    int patterns = 0;
    int sampleCount = 0;
    bool packedSamples = false;
    std::vector<P60Sample> samples;
    std::vector<std::array<int, kChannels>> trackOffsets;
    std::vector<std::uint8_t> orders;
    std::uint64_t patternDataOffset = 0;
};

// Reads the header and checks it as far as it can be checked without
// decoding: counts, sample records, offsets that stay before the sample
// data, orders, and the first byte of every unit.
bool readHeader(const Reader& whole, P60Header& h) {
    Reader file = whole.sub(0, kScanBytes);
    h.sampleDataOffset = file.u16be();
    h.patterns = file.u8();
    const int flags = file.u8();
    h.sampleCount = flags & kSampleCountMask;
    h.packedSamples = flags & kPackedSamplesBit;
    if (h.patterns < 1 || h.patterns > kMaxPatterns || h.sampleCount < 1 || h.sampleCount > kMaxSamples) return false;
    for (int i = 0; i < h.sampleCount; ++i) {
        P60Sample s;
        s.lengthWord = file.u16be();
        s.finetune = file.u8();
        s.volume = file.u8();
        s.loopStartWord = file.u16be();
        if (s.finetune > 15 || s.volume > 64 || s.lengthWord == 0) return false;
        // A plain length ends at 32768 words. What remains above this gap, 0xFFDF to 0xFFFF, can
        // only be a copy marker.
        if (s.lengthWord >= 32769 && s.lengthWord <= 65502) return false;
        if (s.loopStartWord != kNoLoop && s.loopStartWord >= s.lengthWord) return false;
        if (s.lengthWord >= kCopyFirst) {
            // A copy names an earlier sample that is not a copy itself.
            const int k = 0xFFFF - s.lengthWord;
            // Copies cannot chain, so loadP60a finds the original with a single lookup. In record
            // 3, 0xFFFE gives k = 1, which passes if record 1 holds a plain length.
            if (k >= i || h.samples[static_cast<std::size_t>(k)].lengthWord >= kCopyFirst) return false;
        }
        h.samples.push_back(s);
    }
    // With 15 samples and 10 patterns the tables end at 4 + 90 + 80 = 174, where the orders begin.
    const std::uint64_t tablesEnd = 4 + kRecordBytes * static_cast<std::uint64_t>(h.sampleCount) +
                                    kTrackOffsetBytes * static_cast<std::uint64_t>(h.patterns);
    const auto e = static_cast<std::uint64_t>(h.sampleDataOffset);
    if (e < tablesEnd) return false;
    for (int p = 0; p < h.patterns; ++p) {
        std::array<int, kChannels> offsets{};
        for (int& o : offsets) {
            o = file.u16be();
            if (static_cast<std::uint64_t>(o) + tablesEnd > e) return false;
        }
        h.trackOffsets.push_back(offsets);
    }
    while (true) {
        // Testing for the end before each read makes an order list without its 0xFF fail instead
        // of running on.
        if (file.eof()) return false;
        const std::uint8_t o = file.u8();
        if (o == kOrderEnd) break;
        if (o >= h.patterns || h.orders.size() >= kMaxPatterns) return false;
        h.orders.push_back(o);
    }
    if (h.orders.empty() || e < tablesEnd + h.orders.size()) return false;
    // The window began at byte 0, so this position is also valid in the whole file.
    h.patternDataOffset = file.tell();
    // The units are checked as far as the first 8 KB reach; the rest of a
    // long song is bounded while it is decoded.
    if (e > whole.size()) return false;
    // Walks the units with the same sizes TrackDecoder::unit consumes: 4 bytes if the high bit is
    // set, for a back reference or a repeated event, else 3. If the two disagreed, the walk would
    // lose its place and test the wrong bytes.
    for (std::uint64_t at = h.patternDataOffset; at < std::min(e, kScanBytes);) {
        const std::uint8_t b0 = whole.at(at);
        if (b0 & 0x80) {
            at += 4;
            continue;
        }
        // The low bit of the first byte is bit 4 of the instrument: 0x03 followed by 0x20 gives
        // 0x10 | 2 = 18.
        const int instrument = ((b0 << 4) & 0x10) | (whole.at(at + 1) >> 4);
        if (b0 > kMaxEventByte || instrument > h.sampleCount) return false;
        at += 3;
    }
    return true;
}

// Decodes the tracks of one pattern into 4-byte Protracker events.
class TrackDecoder {
public:
    TrackDecoder(const Reader& file, std::uint64_t patternData) : file_(file), patternData_(patternData) {}

    // Fills one pattern channel by channel, each track through its own copy of the reader. limit_
    // is shared by the four tracks: a jump or break found in one shortens those decoded after it,
    // but not those already written.
    void decodePattern(const std::array<int, kChannels>& offsets, Module& m, int pattern) {
        limit_ = kRows - 1;
        for (int k = 0; k < kChannels; ++k) {
            // Clearing the rows for each track makes skipped rows, and those after an early end,
            // come out as zero events.
            rows_.assign(kRows, Raw{});
            Reader track = file_;
            track.seek(patternData_ + static_cast<std::uint64_t>(offsets[static_cast<std::size_t>(k)]));
            int row = 0;
            while (row <= limit_ && !track.eof()) row = unit(track, row, true);
            for (int r = 0; r < kRows; ++r)
                eventAt(m, pattern, r, k) = decodeProtrackerEvent(std::span<const std::uint8_t, 4>(rows_[static_cast<std::size_t>(r)]));
        }
    }

private:
    using Raw = std::array<std::uint8_t, 4>;

    // One unit at the reader: its rows from `row` on; returns the next row.
    int unit(Reader& r, int row, bool backReferenceAllowed) {
        const std::uint8_t b0 = r.u8();
        if (b0 == kBackReference) {
            // The count is of units, not rows, and is stored less one, so 0 replays one unit. The
            // distance goes back from the byte after this 4-byte reference.
            const int count = r.u8() + 1;
            const int distance = r.u16be();
            if (!backReferenceAllowed) return kRows;   // a reference inside a reference ends the track
            Reader earlier = r;
            // The first test keeps the unsigned subtraction from wrapping, the second keeps the
            // target inside the pattern data. Returning kRows puts the row past limit_, which ends
            // the track.
            if (static_cast<std::uint64_t>(distance) > r.tell() || r.tell() - static_cast<std::uint64_t>(distance) < patternData_)
                return kRows;
            earlier.seek(r.tell() - static_cast<std::uint64_t>(distance));
            // The replay moves only the copied reader, so the track goes on right after the
            // reference. A replayed unit may itself fill several rows.
            for (int i = 0; i < count && row <= limit_ && !earlier.eof(); ++i) row = unit(earlier, row, false);
            return row;
        }
        const std::uint8_t b1 = r.u8();
        const std::uint8_t b2 = r.u8();
        if (b0 < 0x80) {
            put(row, b0, b1, b2);
            return row + 1;
        }
        const std::uint8_t repeat = r.u8();
        // The first byte is stored complemented: 0xC1 becomes 0x3E, which is note 31 without the
        // high instrument bit.
        const Raw event = put(row, static_cast<std::uint8_t>(0xFF - b0), b1, b2);
        ++row;
        // Below 0x80 the byte counts empty rows after the event: 5 at row 10 continues at row 16.
        // From 0x80 on it counts copies, 256 less the byte, so 0xFD adds three. A jump or break
        // has already lowered limit_ to its own row and is therefore not copied.
        if (repeat < 0x80) return row + repeat;
        for (int i = 0; i < 256 - repeat && row <= limit_; ++i, ++row) rows_[static_cast<std::size_t>(row)] = event;
        return row;
    }

    // Rebuilds the 4-byte Protracker event from the packed three bytes and stores it, so that the
    // common decoder can read it. The event is also returned for unit to repeat.
    Raw put(int row, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
        const int m = b0 >> 1;
        const int s = ((b0 & 1) << 4) | (b1 >> 4);
        int f = b1 & 0x0F;
        int q = b2;
        if (f == 0x8) f = 0;
        // An upward slide is stored as a negative byte and moves to the high nibble: 0xFD gives 3
        // * 16 = 0x30. Downward slides already sit in the low nibble.
        if ((f == fx::TonePortaVolSlide || f == fx::VibratoVolSlide || f == fx::VolumeSlide) && (q & 0x80))
            q = ((0x100 - q) * 16) & 0xFF;
        // readHeader does not check the notes of repeated events, so an index beyond the table is
        // possible here and gets period 0.
        const int period = m < static_cast<int>(kProtrackerPeriods.size()) ? kProtrackerPeriods[static_cast<std::size_t>(m)] : 0;
        const Raw event = {static_cast<std::uint8_t>((s & 0x10) | (period >> 8)), static_cast<std::uint8_t>(period & 0xFF),
                           static_cast<std::uint8_t>(((s & 0x0F) << 4) | f), static_cast<std::uint8_t>(q)};
        if (row <= limit_) {
            rows_[static_cast<std::size_t>(row)] = event;
            // The row of the jump or break is still kept; only the rows below it are cut off.
            if (f == fx::PositionJump || f == fx::PatternBreak) limit_ = row;
        }
        return event;
    }

    const Reader& file_;
    std::uint64_t patternData_;
    std::vector<Raw> rows_;
    int limit_ = kRows - 1;
};

// Takes lengths and loops from the module, so it must run after loadP60a has set the loop points.
void reportSamples(LoadReport& report, const Module& m, const std::vector<P60Sample>& recs) {
    startSampleTable(report, {.nameWidth = 0});
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const Sample& s = m.samples[i];
        if (s.length <= 0) continue;
        sampleRow(report, static_cast<int>(i), {}, s, (s.flags & smp::Loop) != 0, recs[i].volume,
                  m.instruments[i].subInstruments.at(0).finetune / 16);
    }
}

}  // namespace

int loadP60a(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    P60Header h;
    if (!readHeader(file, h) || h.packedSamples) return ld::NotThisFormat;

    // Where each sample's data lies; a copy uses its original's.
    std::vector<std::uint64_t> dataAt;
    std::vector<SampleRecord> samples;
    // Originals lie back to back from the sample data offset. Only they advance this position; a
    // copy takes no room in the file.
    std::uint64_t next = static_cast<std::uint64_t>(h.sampleDataOffset);
    for (const P60Sample& r : h.samples) {
        SampleRecord s;
        if (r.lengthWord >= kCopyFirst) {
            // readHeader made sure that k is below the current index, so both lists already hold
            // the original's entry.
            const auto k = static_cast<std::size_t>(0xFFFF - r.lengthWord);
            s.lengthWords = samples[k].lengthWords;
            dataAt.push_back(dataAt[k]);
        } else {
            s.lengthWords = r.lengthWord;
            dataAt.push_back(next);
            next += s.bytes();
        }
        // The finetune is Protracker's nibble: 8..15 tune down.
        s.finetune = static_cast<std::int8_t>(static_cast<std::uint8_t>(r.finetune << 4)) >> 4;
        s.volume = r.volume;
        samples.push_back(s);
    }

    m.header.sampleCount = h.sampleCount;
    startPackedSong(ctx, {.type = "The Player 6.0A", .orders = h.orders, .songLength = static_cast<int>(h.orders.size()),
                          .patterns = h.patterns, .samples = samples});
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Sample& s = m.samples[i];
        const int loopWord = h.samples[i].loopStartWord;
        // Words become bytes here. The file stores only a loop start, so a loop runs to the
        // sample's end.
        s.loopStart = loopWord == kNoLoop ? 0 : 2 * loopWord;
        s.loopEnd = loopWord == kNoLoop ? 2 : s.length;
        // A copy's loop start was compared with its marker word, not with the borrowed length, so
        // a loop that would be empty or reversed is left off here.
        s.flags = loopWord != kNoLoop && s.loopEnd > s.loopStart ? smp::Loop : 0;
    }
    reportSamples(ctx.report, m, h.samples);

    ctx.report.group("Stored patterns", h.patterns);
    TrackDecoder decoder(file, h.patternDataOffset);
    for (int p = 0; p < h.patterns; ++p) {
        decoder.decodePattern(h.trackOffsets[static_cast<std::size_t>(p)], m, p);
        ctx.report.step();
    }
    // The positions are passed explicitly because copies share data, which reading the samples in
    // sequence could not express.
    finishPackedSong(ctx, {.dataAt = dataAt});
    return ld::Loaded;
}

}  // namespace trv
