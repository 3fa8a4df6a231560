/*
 * Reads a four-channel M.K. module into a ParsedMod and writes that song out again in the layouts
 * of a range of packed module formats, as byte vectors. parseMod comes first; the pack functions
 * take its result as const and keep no state between calls. They pick cells apart with
 * instrumentOf, eventPeriod and periodIndex, reduce the patterns to what the target stores, and
 * then write header, tables, pattern data and samples through a ByteWriter. Offsets in a header
 * are mostly worked out from table sizes before the bytes they point to exist, so a change to a
 * record's width must be carried into those sums. Several packers throw std::runtime_error for
 * events their format cannot express.
 */
#include "support/amiga_packers.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "support/byte_writer.h"

namespace trv::test {

namespace {

// Big-endian word; at() throws std::out_of_range instead of reading past the end.
int be16(const std::vector<std::uint8_t>& b, std::size_t at) { return (b.at(at) << 8) | b.at(at + 1); }

// The 8 bytes after an instrument's name; the finetune as a signed byte.
void packedRecord(ByteWriter& w, const ParsedMod::Instrument& in) {
    w.u16be(static_cast<unsigned>(in.lengthWords));
    // Masking keeps the two's complement form: -1 goes out as 0xFF, where modHeader would write
    // the nibble 0x0F.
    w.u8(static_cast<unsigned>(in.finetune) & 0xFF);
    w.u8(static_cast<unsigned>(in.volume));
    w.u16be(static_cast<unsigned>(in.loopStartWords));
    w.u16be(static_cast<unsigned>(in.loopLengthWords));
}

// The sample data; a packer whose loader skips samples of minBytes or less
// did not store them.
void sampleData(ByteWriter& w, const ParsedMod& mod, std::size_t minBytes = 0) {
    // The comparison is strict, so minBytes 4 drops a 4-byte sample and writes a 6-byte one.
    // Packers that store sample addresses must apply the same limit when they advance them.
    for (const auto& in : mod.instruments)
        if (in.data.size() > minBytes) w.raw(in.data);
}

// One stored pattern per song position: the tracks, each stored once, and
// the four track numbers of every position.
struct TrackTable {
    // Distinct tracks in order of first use, so a track's index here is its number in the packed
    // file.
    std::vector<std::array<std::uint8_t, 256>> tracks;
    // Channel 0 comes first within a position: position i, channel k is entry 4 * i + k.
    std::vector<int> list;
};

// Walks the song positions and not the patterns, so a pattern that is never played adds no track,
// and a pattern played twice adds its four numbers twice.
TrackTable trackTable(const ParsedMod& mod) {
    TrackTable t;
    std::map<std::array<std::uint8_t, 256>, int> known;
    for (int i = 0; i < mod.songLength; ++i)
        for (int k = 0; k < 4; ++k) {
            const auto track = mod.track(mod.orders[static_cast<std::size_t>(i)], k);
            // The size is read before the push_back below, so a new track gets the index it is
            // about to occupy; for a known track try_emplace leaves the old number in place.
            auto [it, added] = known.try_emplace(track, static_cast<int>(t.tracks.size()));
            if (added) t.tracks.push_back(track);
            t.list.push_back(it->second);
        }
    return t;
}

// Writes the fields in the order and widths parseMod reads them, up to the four-byte mark at 1080,
// which the caller adds.
void modHeader(ByteWriter& w, const ParsedMod& mod, bool keepFinetune) {
    w.text(mod.title, 20);
    for (const auto& in : mod.instruments) {
        w.text(in.name, 22);
        w.u16be(static_cast<unsigned>(in.lengthWords));
        // The finetune goes back to its four-bit form, -1 as 0x0F; callers whose format drops it
        // get zero.
        w.u8(keepFinetune ? static_cast<unsigned>(in.finetune) & 0x0F : 0);
        w.u8(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(in.loopStartWords));
        w.u16be(static_cast<unsigned>(in.loopLengthWords));
    }
    w.u8(static_cast<unsigned>(mod.songLength)).u8(static_cast<unsigned>(mod.restartByte));
    for (auto o : mod.orders) w.u8(o);
}

// The instrument number is split over the cell: the high nibble sits in byte 0 and the low nibble
// at the top of byte 2. Bytes 0x1. and 0x5. give 0x15, instrument 21.
int instrumentOf(const std::uint8_t* e) { return (e[0] & 0xF0) | (e[2] >> 4); }

}  // namespace

// The low nibble of byte 0 and all of byte 1: 0x01 0xAC gives 428.
int eventPeriod(const std::uint8_t* e) { return ((e[0] & 0x0F) << 8) | e[1]; }

// Numbers the notes from 1, so 856 gives 1, 428 gives 13 and 113 gives 36. Zero stands both for no
// note and for a period outside the table. The packers count on the ceiling of 36: the index fits
// six bits, and doubled with one more bit added it is at most 73.
int periodIndex(int period) {
    static const int periods[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
                                  302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (int i = 0; i < 36; ++i)
        if (periods[i] == period) return i + 1;
    return 0;
}

// Cuts one channel out of a pattern as 64 cells of 4 bytes. An unknown pattern number throws
// through at(); channel must be 0 to 3.
std::array<std::uint8_t, 256> ParsedMod::track(int pattern, int channel) const {
    std::array<std::uint8_t, 256> t{};
    const auto& p = patterns.at(static_cast<std::size_t>(pattern));
    // Cells lie row by row, four to a row: row 2 of channel 3 starts at (2 * 4 + 3) * 4 = 44 and
    // lands at byte 8 of the track.
    for (int row = 0; row < 64; ++row)
        std::copy_n(p.begin() + (row * 4 + channel) * 4, 4, t.begin() + row * 4);
    return t;
}

// Takes the header from its fixed offsets, then the patterns from 1084 on, then the samples back
// to back. The number of patterns must be known before the samples can be found, because no field
// in the header states where they begin.
ParsedMod parseMod(const std::vector<std::uint8_t>& b) {
    if (b.size() < 1084 || !std::equal(b.begin() + 1080, b.begin() + 1084, "M.K.")) throw std::runtime_error("not an M.K. module");
    ParsedMod m;
    m.title.assign(b.begin(), b.begin() + 20);
    // find returns npos when the title fills all 20 bytes, and the min then keeps the full length.
    m.title.resize(std::min(m.title.size(), m.title.find('\0')));
    for (int i = 0; i < 31; ++i) {
        // Instrument records are 30 bytes each after the 20-byte title, so the third one starts at
        // 80.
        const std::size_t r = 20 + 30 * static_cast<std::size_t>(i);
        auto& in = m.instruments[static_cast<std::size_t>(i)];
        in.name.assign(b.begin() + static_cast<std::ptrdiff_t>(r), b.begin() + static_cast<std::ptrdiff_t>(r + 22));
        in.name.resize(std::min(in.name.size(), in.name.find('\0')));
        in.lengthWords = be16(b, r + 22);
        // The low nibble is a signed value. Moving it to the top of a byte puts its sign bit in
        // place, and the shift back extends it: 0x0F becomes 0xF0, which is -16, and then -1.
        in.finetune = static_cast<std::int8_t>(static_cast<std::uint8_t>(b[r + 24] << 4)) >> 4;
        in.volume = b[r + 25];
        in.loopStartWords = be16(b, r + 26);
        in.loopLengthWords = be16(b, r + 28);
    }
    m.songLength = b[950];
    m.restartByte = b[951];
    std::copy_n(b.begin() + 952, 128, m.orders.begin());
    // The scan covers the whole order table and not just the first songLength entries, since
    // patterns named only behind the song's end still take up room before the samples. Orders 0,
    // 2, 1 give a patternCount of 3.
    int highest = 0;
    for (auto o : m.orders) {
        // Entries with the top bit set are no pattern numbers; the first one ends the scan.
        if (o & 0x80) break;
        highest = std::max<int>(highest, o);
    }
    m.patternCount = highest + 1;
    std::size_t at = 1084;
    for (int p = 0; p < m.patternCount; ++p, at += 1024) {
        std::array<std::uint8_t, 1024> data{};
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), 1024, data.begin());
        m.patterns.push_back(data);
    }
    for (auto& in : m.instruments) {
        const std::size_t n = 2 * static_cast<std::size_t>(in.lengthWords);
        // Zero filling first means a sample cut off by the end of the file keeps its declared
        // size. data.size() is therefore 2 * lengthWords for every parsed instrument, which the
        // packers rely on when they add up sample addresses.
        in.data.assign(n, 0);
        for (std::size_t i = 0; i < n && at + i < b.size(); ++i) in.data[i] = b[at + i];
        // Moves on by the declared length even if fewer bytes were there, so any later sample
        // stays empty of foreign data and reads as zeros.
        at += n;
    }
    return m;
}

// Stores the song as numbered tracks of 256 unchanged bytes. The iceTracker flag changes nothing
// but the four-byte mark.
std::vector<std::uint8_t> packMtn(const ParsedMod& mod, bool iceTracker) {
    const TrackTable table = trackTable(mod);
    const auto& tracks = table.tracks;
    const auto& trackList = table.list;
    ByteWriter w;
    w.text(mod.title, 20);
    for (const auto& in : mod.instruments) {
        w.text(in.name, 22);
        w.u16be(static_cast<unsigned>(in.lengthWords));
        // The byte holds the finetune times 72: 1, 2 and 3 give 72, 144 and 216. A finetune of 4
        // would need 288, so that and larger ones are written as 0, as are negative ones.
        w.u8(in.finetune >= 0 && in.finetune <= 3 ? static_cast<unsigned>(in.finetune * 72) : 0);
        w.u8(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(in.loopStartWords));
        w.u16be(static_cast<unsigned>(in.loopLengthWords));
    }
    w.u8(static_cast<unsigned>(mod.songLength));
    w.u8(static_cast<unsigned>(tracks.size()));
    for (int t : trackList) w.u8(static_cast<unsigned>(t));
    // Pads the track list to its full size: 952 bytes of header plus 4 * 128 track numbers is
    // 1464, so a song of 128 positions needs no padding.
    w.fill(1464 - w.size());
    // The explicit length 4 keeps the closing NUL; built from the literal alone, the view would
    // stop at three bytes.
    w.raw(iceTracker ? std::string_view("IT10") : std::string_view("MTN\0", 4));
    for (const auto& t : tracks) w.raw(std::vector<std::uint8_t>(t.begin(), t.end()));
    sampleData(w, mod, 4);
    return w.take();
}

// A run of sections, each opened by a four-letter tag. Pattern cells and samples are copied as
// they are.
std::vector<std::uint8_t> packFcm(const ParsedMod& mod) {
    ByteWriter w;
    w.raw("FC-M").u8(1).u8(0).raw("NAME").text(mod.title, 20).raw("INST");
    for (const auto& in : mod.instruments) packedRecord(w, in);
    w.raw("LONG").u8(static_cast<unsigned>(mod.songLength)).u8(static_cast<unsigned>(mod.restartByte)).raw("PATT");
    for (int i = 0; i < mod.songLength; ++i) w.u8(mod.orders[static_cast<std::size_t>(i)]);
    w.raw("SONG");
    int patterns = 0;
    // Counts up to the highest pattern that is played. This can be lower than mod.patternCount,
    // which also takes in orders behind the song's end.
    for (int i = 0; i < mod.songLength; ++i) patterns = std::max(patterns, mod.orders[static_cast<std::size_t>(i)] + 1);
    for (int p = 0; p < patterns; ++p) w.raw(std::vector<std::uint8_t>(mod.patterns[static_cast<std::size_t>(p)].begin(),
                                                                      mod.patterns[static_cast<std::size_t>(p)].end()));
    w.raw("SAMP");
    sampleData(w, mod);
    return w.take();
}

// Stores the first 15 instruments and the song as numbered tracks with 3-byte cells. The tables
// fill a fixed area of 1536 bytes, so the place of the first sample follows from the number of
// tracks alone.
std::vector<std::uint8_t> packKsm(const ParsedMod& mod) {
    const TrackTable table = trackTable(mod);
    ByteWriter w;
    w.raw("M.").text(mod.title, 13).raw("a");
    w.fill(32 - w.size());
    const std::size_t tracksAt = 1536;
    // A packed track is 64 rows of 3 bytes, 192 in all; ten tracks put the first sample at 1536 +
    // 1920 = 3456. The offsets count from the start of the file.
    std::uint32_t dataAt = static_cast<std::uint32_t>(tracksAt + table.tracks.size() * 192);
    for (int i = 0; i < 15; ++i) {
        const auto& in = mod.instruments[static_cast<std::size_t>(i)];
        w.text(in.name, 16);
        // The length is in bytes here, as is the loop start below, unlike the word counts in
        // ParsedMod.
        w.u32be(dataAt).u16be(static_cast<unsigned>(in.data.size())).u8(static_cast<unsigned>(in.volume)).u8(0);
        w.u16be(static_cast<unsigned>(in.loopStartWords * 2)).fill(6);
        // Must follow the order and sizes of the sample loop at the end of the function, or the
        // offsets drift away from the data.
        dataAt += static_cast<std::uint32_t>(in.data.size());
    }
    w.fill(512 - w.size());
    for (int t : table.list) w.u8(static_cast<unsigned>(t));
    // Closes the track list, since this header has no field for the song length.
    w.u8(0xFF);
    // The four zero bytes bring the header to exactly tracksAt, where the offsets computed above
    // expect the first track.
    w.fill(1532 - w.size()).u32be(0);
    for (const auto& t : table.tracks)
        for (int row = 0; row < 64; ++row) {
            const std::uint8_t* e = t.data() + row * 4;
            // Effect 0xA is stored as 0xD and the others keep their number.
            const int effect = (e[2] & 0x0F) == 0x0A ? 0x0D : e[2] & 0x0F;
            w.u8(static_cast<unsigned>(periodIndex(eventPeriod(e))));
            // Four bits are enough for the instrument, as just 15 of them are stored; it shares
            // the byte with the effect.
            w.u8(static_cast<unsigned>((instrumentOf(e) & 0x0F) << 4 | effect)).u8(e[3]);
        }
    for (int i = 0; i < 15; ++i) w.raw(mod.instruments[static_cast<std::size_t>(i)].data);
    return w.take();
}

// The module header without finetunes, a mark that ends in the pattern count, then all patterns
// with 4-byte cells.
std::vector<std::uint8_t> packWn(const ParsedMod& mod) {
    ByteWriter w;
    modHeader(w, mod, false);
    // Length 3 keeps the NUL after WN, so the pattern count becomes the fourth byte of the mark.
    w.raw(std::string_view("WN\0", 3)).u8(static_cast<unsigned>(mod.patternCount));
    for (const auto& p : mod.patterns)
        for (std::size_t at = 0; at < p.size(); at += 4) {
            const std::uint8_t* e = p.data() + at;
            // The doubled index gives 2 for the first note and 72 for the last; a cell without a
            // note keeps 0. The instrument has a whole byte to itself, so the effect byte below
            // carries no part of it.
            w.u8(static_cast<unsigned>(periodIndex(eventPeriod(e)) * 2)).u8(static_cast<unsigned>(instrumentOf(e)));
            w.u8(e[2] & 0x0F).u8(e[3]);
        }
    sampleData(w, mod, 2);
    return w.take();
}

// Patterns stay as they are; the samples are stored as differences from byte to byte.
std::vector<std::uint8_t> packPm(const ParsedMod& mod) {
    ByteWriter w;
    modHeader(w, mod, false);
    w.raw("!PM!");
    for (const auto& p : mod.patterns) w.raw(std::vector<std::uint8_t>(p.begin(), p.end()));
    for (const auto& in : mod.instruments) {
        // The same limit as sampleData with minBytes 2, repeated here because the differences are
        // written by hand.
        if (in.data.size() <= 2) continue;
        // Starts from zero again for each sample, so a sample can be summed up without the one
        // before it. The bytes 10, 12, 9 become 10, 2, 0xFD; the cast wraps the negative step.
        std::uint8_t last = 0;
        for (std::uint8_t b : in.data) {
            w.u8(static_cast<std::uint8_t>(b - last));
            last = b;
        }
    }
    return w.take();
}

// Numbered tracks with 4-byte cells. Loop starts are in bytes, while sample and loop lengths stay
// in words.
std::vector<std::uint8_t> packKris(const ParsedMod& mod) {
    const TrackTable table = trackTable(mod);
    ByteWriter w;
    w.text(mod.title, 22);
    for (const auto& in : mod.instruments) {
        w.text(in.name, 22);
        w.u16be(static_cast<unsigned>(in.lengthWords));
        w.u8(static_cast<unsigned>(in.finetune) & 0xFF);
        w.u8(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(in.loopStartWords * 2));
        w.u16be(static_cast<unsigned>(in.loopLengthWords));
    }
    w.raw("KRIS").u8(static_cast<unsigned>(mod.songLength)).u8(static_cast<unsigned>(mod.restartByte));
    for (int t : table.list) w.u8(static_cast<unsigned>(t)).u8(0);
    // The track list takes 8 bytes per position and is padded to the full table, so the tracks
    // start at 1984 whatever the song length.
    w.fill(1984 - w.size());
    for (const auto& t : table.tracks)
        for (int row = 0; row < 64; ++row) {
            const std::uint8_t* e = t.data() + row * 4;
            const int index = periodIndex(eventPeriod(e));
            // Notes are numbered from three octaves up and doubled: index 1 gives 72 and index 36
            // gives 142. A cell without a note gets 0xA8, which lies above that range.
            w.u8(index == 0 ? 0xA8u : static_cast<unsigned>((index + 36 - 1) * 2));
            w.u8(static_cast<unsigned>(instrumentOf(e))).u8(e[2] & 0x0F).u8(e[3]);
        }
    sampleData(w, mod);
    return w.take();
}

// Packs cells into 3 bytes under a header close to the module's own. With laxity set there is no
// title and the loop start is halved; an empty mark writes no mark at all, so the patterns then
// follow the orders directly.
std::vector<std::uint8_t> packUnic(const ParsedMod& mod, bool laxity, const std::string& mark) {
    ByteWriter w;
    if (!laxity) w.text(mod.title, 20);
    for (const auto& in : mod.instruments) {
        w.text(in.name, 20);
        // The finetune takes a 16-bit word after the name, as a multiple of 16: -1 becomes 0xFFF0.
        w.u16be(static_cast<unsigned>(in.finetune * 16) & 0xFFFF);
        w.u16be(static_cast<unsigned>(in.lengthWords)).u8(0).u8(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(laxity ? in.loopStartWords / 2 : in.loopStartWords));
        w.u16be(static_cast<unsigned>(in.loopLengthWords));
    }
    w.u8(static_cast<unsigned>(mod.songLength)).u8(static_cast<unsigned>(mod.restartByte));
    for (auto o : mod.orders) w.u8(o);
    if (!mark.empty()) w.text(mark, 4);
    for (const auto& p : mod.patterns)
        for (std::size_t at = 0; at < p.size(); at += 4) {
            const std::uint8_t* e = p.data() + at;
            const int instrument = instrumentOf(e);
            const int effect = e[2] & 0x0F;
            // A module stores the row of effect 0xD as two decimal digits, and this format as a
            // plain number: 0x32 becomes 32.
            const int param = effect == 0xD ? (e[3] >> 4) * 10 + (e[3] & 0x0F) : e[3];
            // The fifth instrument bit moves to bit 6, clear of the index, which needs the low six
            // bits. Instrument 17 with index 13 gives 0x4D here and 1 in the high nibble of the
            // next byte.
            w.u8(static_cast<unsigned>(periodIndex(eventPeriod(e)) | ((instrument & 0x10) << 2)));
            w.u8(static_cast<unsigned>((instrument & 0x0F) << 4 | effect)).u8(static_cast<unsigned>(param));
        }
    sampleData(w, mod);
    return w.take();
}

namespace {

using Unit = std::vector<std::uint8_t>;

// The units of one track: an event with the copies or empty rows after it
// in one 4-byte unit, or a 3-byte unit alone.
std::vector<Unit> p60aUnits(const std::array<std::uint8_t, 256>& track, P60aUse& used) {
    // The rows are brought to their packed form first, so the comparisons below work on what is
    // really stored.
    std::vector<std::array<std::uint8_t, 3>> rows;
    for (int row = 0; row < 64; ++row) {
        const std::uint8_t* e = track.data() + row * 4;
        const int s = instrumentOf(e);
        const int f = e[2] & 0x0F;
        int q = e[3];
        // Slides held in the high nibble become negative bytes: 0x30 gives 256 - 3 = 0xFD. Those
        // in the low nibble stay as small positive values.
        if ((f == 5 || f == 6 || f == 0xA) && (q & 0xF0)) q = (256 - (q >> 4)) & 0xFF;
        // With the index at most 36 this byte is at most 73, and 0xFF minus it is at least 0xB6.
        // The first byte of a unit thus tells a 3-byte unit from a 4-byte one, and neither can be
        // the 0x80 that opens a back reference in packP60a.
        rows.push_back({static_cast<std::uint8_t>(periodIndex(eventPeriod(e)) << 1 | ((s >> 4) & 1)),
                        static_cast<std::uint8_t>((s & 0x0F) << 4 | f), static_cast<std::uint8_t>(q)});
    }
    const std::array<std::uint8_t, 3> empty{};
    std::vector<Unit> units;
    for (int row = 0; row < 64;) {
        const auto& ev = rows[static_cast<std::size_t>(row)];
        // Empty rows are kept out of this count, so a stretch of them is always handled as an
        // empty run.
        int copies = 0;
        while (row + 1 + copies < 64 && copies < 127 && ev != empty && rows[static_cast<std::size_t>(row + 1 + copies)] == ev) ++copies;
        // Tried only where the event has no copies. An empty event may itself head such a run: 64
        // empty rows become the one unit FF 00 00 3F.
        int empties = 0;
        while (copies == 0 && row + 1 + empties < 64 && empties < 127 && rows[static_cast<std::size_t>(row + 1 + empties)] == empty)
            ++empties;
        if (copies > 0) {
            // The sign of the last byte separates the two kinds of unit. Three copies give 0xFD,
            // which is -3, while three empty rows give 3 below; the limit of 127 keeps both kinds
            // inside a signed byte.
            units.push_back({static_cast<std::uint8_t>(0xFF - ev[0]), ev[1], ev[2], static_cast<std::uint8_t>(256 - copies)});
            ++used.repeats;
        } else if (empties > 0) {
            units.push_back({static_cast<std::uint8_t>(0xFF - ev[0]), ev[1], ev[2], static_cast<std::uint8_t>(empties)});
            ++used.emptyRuns;
        } else {
            units.push_back({ev[0], ev[1], ev[2]});
        }
        // Covers the event and the rows folded into it, so the units of a track add up to 64 rows.
        row += 1 + copies + empties;
    }
    return units;
}

}  // namespace

// Writes a small header, the instrument table, pattern offsets, orders, unit streams and samples,
// leaving out repeated tracks, unit runs and samples. The pattern data is built first because the
// header begins with the offset of the samples, which depends on its size. usedOut may be null;
// otherwise it receives the counts of the savings made.
std::vector<std::uint8_t> packP60a(const ParsedMod& mod, P60aUse* usedOut) {
    P60aUse used;
    // Ends as the number of the last instrument that has data. Empty ones before it keep their
    // slots, so instrument numbers in the events stay valid.
    int n = 0;
    for (int i = 0; i < 31; ++i)
        if (mod.instruments[static_cast<std::size_t>(i)].lengthWords > 0) n = i + 1;

    // Pattern data: tracks as unit streams, identical tracks stored once,
    // runs of two or more units already stored replaced by a back reference.
    std::vector<std::uint8_t> data;
    // A unit written out in full and its offset in data. Back references are not entered here, so
    // one reference never points at another.
    struct Stored { std::size_t offset; Unit bytes; };
    std::vector<Stored> history;
    // Maps the unit list of a track to the offset where its stream begins.
    std::map<std::vector<Unit>, int> trackAt;
    std::vector<std::array<int, 4>> offsets;
    for (int p = 0; p < mod.patternCount; ++p) {
        std::array<int, 4> o{};
        for (int k = 0; k < 4; ++k) {
            // The units are made before the lookup, so used.repeats and used.emptyRuns also count
            // those of tracks that turn out to be shared.
            const auto units = p60aUnits(mod.track(p, k), used);
            if (auto it = trackAt.find(units); it != trackAt.end()) {
                o[static_cast<std::size_t>(k)] = it->second;
                ++used.sharedTracks;
                continue;
            }
            // Offsets are relative to the start of the pattern data, not to the file.
            o[static_cast<std::size_t>(k)] = static_cast<int>(data.size());
            trackAt[units] = static_cast<int>(data.size());
            for (std::size_t j = 0; j < units.size();) {
                // Looks for the longest run in history that equals the units from j on. Neighbours
                // in history may be separated in data by a back reference, so a run also has to be
                // contiguous in its offsets. It stops at 256 units because the length minus one is
                // stored in a byte. The search may hit units of the same track.
                std::size_t bestLength = 0, bestStart = 0;
                for (std::size_t h = 0; h < history.size(); ++h) {
                    std::size_t len = 0;
                    while (j + len < units.size() && h + len < history.size() && len < 256 &&
                           history[h + len].bytes == units[j + len] &&
                           (len == 0 || history[h + len].offset == history[h + len - 1].offset + history[h + len - 1].bytes.size()))
                        ++len;
                    if (len > bestLength) bestLength = len, bestStart = h;
                }
                // A reference takes 4 bytes and a unit 3 or 4, so replacing a single unit would
                // save nothing.
                if (bestLength >= 2) {
                    // The distance counts back from the end of the reference: one written at 100
                    // that points to 40 stores 104 - 40 = 64.
                    const std::size_t after = data.size() + 4;
                    const std::size_t distance = after - history[bestStart].offset;
                    data.insert(data.end(), {0x80, static_cast<std::uint8_t>(bestLength - 1), static_cast<std::uint8_t>(distance >> 8),
                                             static_cast<std::uint8_t>(distance & 0xFF)});
                    ++used.backReferences;
                    j += bestLength;
                    continue;
                }
                // Comes before the insert, while data.size() is still the offset of this unit.
                history.push_back({data.size(), units[j]});
                data.insert(data.end(), units[j].begin(), units[j].end());
                ++j;
            }
        }
        offsets.push_back(o);
    }

    // 4 header bytes, 6 per instrument and four 2-byte offsets per pattern: 3 instruments and 2
    // patterns give 4 + 18 + 16 = 38.
    const std::size_t tables = 4 + 6 * static_cast<std::size_t>(n) + 8 * static_cast<std::size_t>(mod.patternCount);
    // The 1 is the 0xFF behind the order list.
    const std::size_t sampleDataAt = tables + static_cast<std::size_t>(mod.songLength) + 1 + data.size();
    ByteWriter w;
    w.u16be(static_cast<unsigned>(sampleDataAt)).u8(static_cast<unsigned>(mod.patternCount)).u8(static_cast<unsigned>(n));
    std::vector<bool> isCopy(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto& in = mod.instruments[static_cast<std::size_t>(i)];
        int lengthWord = in.lengthWords;
        // Compares with earlier instruments that hold their own data, so a reference leads
        // straight to stored bytes. The length word then counts down from 0xFFFF: a copy of the
        // instrument at index 2 gets 0xFFFD.
        for (int k = 0; k < i; ++k)
            if (!isCopy[static_cast<std::size_t>(k)] && mod.instruments[static_cast<std::size_t>(k)].data == in.data) {
                lengthWord = 0xFFFF - k;
                isCopy[static_cast<std::size_t>(i)] = true;
                ++used.sampleCopies;
                break;
            }
        w.u16be(static_cast<unsigned>(lengthWord)).u8(static_cast<unsigned>(in.finetune) & 0x0F).u8(static_cast<unsigned>(in.volume));
        // A loop length of one word or less means no loop and is marked by 0xFFFF in place of a
        // start.
        w.u16be(in.loopLengthWords > 1 ? static_cast<unsigned>(in.loopStartWords) : 0xFFFFu);
    }
    for (const auto& o : offsets)
        for (int v : o) w.u16be(static_cast<unsigned>(v));
    for (int i = 0; i < mod.songLength; ++i) w.u8(mod.orders[static_cast<std::size_t>(i)]);
    w.u8(0xFF);
    w.raw(data);
    // Has to skip the same instruments whose length word was turned into a reference.
    for (int i = 0; i < n; ++i)
        if (!isCopy[static_cast<std::size_t>(i)]) w.raw(mod.instruments[static_cast<std::size_t>(i)].data);
    if (usedOut) *usedOut = used;
    return w.take();
}

// The module header with its finetunes, then all patterns in 4-byte cells: instrument, plain note
// index, effect, parameter. packWn differs in the cell order and doubles the index.
std::vector<std::uint8_t> packPru1(const ParsedMod& mod) {
    ByteWriter w;
    modHeader(w, mod, true);
    w.raw("SNT.");
    for (const auto& p : mod.patterns)
        for (std::size_t at = 0; at < p.size(); at += 4) {
            const std::uint8_t* e = p.data() + at;
            w.u8(static_cast<unsigned>(instrumentOf(e))).u8(static_cast<unsigned>(periodIndex(eventPeriod(e))));
            w.u8(e[2] & 0x0F).u8(e[3]);
        }
    sampleData(w, mod);
    return w.take();
}

// Packs an event into 3 bytes and shortens empty and repeated ones to a single byte. Patterns are
// stored up to the highest one played, without offsets, so they have to be read in order.
std::vector<std::uint8_t> packPru2(const ParsedMod& mod) {
    ByteWriter w;
    w.raw("SNT!").u32be(0);
    for (const auto& in : mod.instruments) packedRecord(w, in);
    w.u8(static_cast<unsigned>(mod.songLength)).u8(static_cast<unsigned>(mod.restartByte));
    for (auto o : mod.orders) w.u8(o);
    w.fill(770 - w.size());
    int patterns = 0;
    for (int i = 0; i < mod.songLength; ++i) patterns = std::max(patterns, mod.orders[static_cast<std::size_t>(i)] + 1);
    // The last event written in full. It outlives empty cells and pattern ends, and since cells
    // are taken across the channels it may come from another channel.
    std::array<std::uint8_t, 3> last{};
    // Needed because last starts as zeros: a cell that is not empty but has a period outside the
    // table and nothing else also packs to three zeros, and would match before any event had been
    // written.
    bool haveLast = false;
    for (int p = 0; p < patterns; ++p)
        for (std::size_t at = 0; at < 1024; at += 4) {
            const std::uint8_t* e = mod.patterns[static_cast<std::size_t>(p)].data() + at;
            if (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0) {
                w.u8(0x80);
                continue;
            }
            const int s = instrumentOf(e);
            // The lowest instrument bit goes here and the upper four into the next byte: 21
            // becomes 1 and 10. The byte is at most 73, so it cannot be read as the 0x80 or 0xC0
            // of the short forms.
            const std::array<std::uint8_t, 3> ev = {static_cast<std::uint8_t>(periodIndex(eventPeriod(e)) << 1 | (s & 1)),
                                                    static_cast<std::uint8_t>((s >> 1) << 4 | (e[2] & 0x0F)), e[3]};
            if (haveLast && ev == last) {
                w.u8(0xC0);
                continue;
            }
            w.u8(ev[0]).u8(ev[1]).u8(ev[2]);
            last = ev;
            haveLast = true;
        }
    sampleData(w, mod);
    return w.take();
}

// Stores just the played patterns, unchanged, and renumbers the song positions to match.
std::vector<std::uint8_t> packPm01(const ParsedMod& mod) {
    // The played pattern numbers, sorted and without duplicates; an entry's place in this list is
    // the number its pattern has in the packed file.
    std::vector<int> used(mod.orders.begin(), mod.orders.begin() + mod.songLength);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    ByteWriter w;
    for (const auto& in : mod.instruments) packedRecord(w, in);
    w.u16be(static_cast<unsigned>(mod.songLength * 4));
    for (int i = 0; i < mod.songLength; ++i) {
        // Orders 0, 5, 2, 5 give the list 0, 2, 5 and so the ranks 0, 2, 1, 2; the file holds each
        // rank as a byte offset of 1024 per pattern.
        const int rank = static_cast<int>(std::find(used.begin(), used.end(), mod.orders[static_cast<std::size_t>(i)]) - used.begin());
        w.u32be(static_cast<std::uint32_t>(rank * 1024));
    }
    // 31 records of 8 bytes, the length word and 128 offsets make 762, so the padding stands for
    // the unused positions. The total size of the patterns follows.
    w.fill(762 - w.size()).u32be(static_cast<std::uint32_t>(used.size() * 1024));
    for (int p : used) w.raw(std::vector<std::uint8_t>(mod.patterns[static_cast<std::size_t>(p)].begin(),
                                                      mod.patterns[static_cast<std::size_t>(p)].end()));
    sampleData(w, mod);
    return w.take();
}

// Replaces events by 16-bit indices into a dictionary of distinct 4-byte cells. The stream is
// built before any output because the header states its size and the place of the samples.
std::vector<std::uint8_t> packPromizerStream(const ParsedMod& mod, bool version18) {
    const std::size_t start = version18 ? 4456 : 4452;
    std::vector<int> used(mod.orders.begin(), mod.orders.begin() + mod.songLength);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<std::array<std::uint8_t, 4>> dictionary;
    std::vector<int> stream;
    std::vector<int> emptyAt;   // stream positions of empty events, patched at the end
    for (int p : used) {
        const auto& data = mod.patterns[static_cast<std::size_t>(p)];
        // Set by an event with effect 0xB or 0xD. Storing stops right after that cell, even inside
        // a row, so such a pattern takes fewer than 256 stream entries unless the event is in its
        // last cell.
        bool ended = false;
        for (std::size_t at = 0; at < 1024 && !ended; at += 4) {
            const std::array<std::uint8_t, 4> e = {data[at], data[at + 1], data[at + 2], data[at + 3]};
            if (e == std::array<std::uint8_t, 4>{}) {
                emptyAt.push_back(static_cast<int>(stream.size()));
                stream.push_back(0);
                continue;
            }
            auto it = std::find(dictionary.begin(), dictionary.end(), e);
            // insert may move the vector's storage, so the iterator it returns replaces the old
            // one.
            if (it == dictionary.end()) it = dictionary.insert(dictionary.end(), e);
            stream.push_back(static_cast<int>(it - dictionary.begin()));
            ended = (e[2] & 0x0F) == 0xB || (e[2] & 0x0F) == 0xD;
        }
    }
    // Empty cells get the index one past the last entry, a number that is not known until all
    // patterns have been read.
    for (int at : emptyAt) stream[static_cast<std::size_t>(at)] = static_cast<int>(dictionary.size());

    ByteWriter w;
    w.fill(start);
    const std::size_t streamBytes = stream.size() * 2;
    // The 770 bytes are two longs, 31 records of 8 bytes, the length word and 128 longs for the
    // positions.
    const std::size_t samplesAt = start + 770 + streamBytes + dictionary.size() * 4;
    // The first long counts from the byte right after itself, hence the 4 taken off.
    w.u32be(static_cast<std::uint32_t>(samplesAt - start - 4)).u32be(static_cast<std::uint32_t>(streamBytes));
    for (const auto& in : mod.instruments) packedRecord(w, in);
    w.u16be(static_cast<unsigned>(mod.songLength * 4));
    for (int i = 0; i < mod.songLength; ++i) {
        const auto rank = std::find(used.begin(), used.end(), mod.orders[static_cast<std::size_t>(i)]) - used.begin();
        // Positions are numbered in rows, 64 to a pattern, from a base of 0x100: rank 2 gives
        // 0x180.
        w.u32be(static_cast<std::uint32_t>(0x100 + rank * 0x40));
    }
    w.fill(start + 770 - w.size());
    for (int index : stream) w.u16be(static_cast<unsigned>(index));
    for (const auto& e : dictionary) w.raw(std::vector<std::uint8_t>(e.begin(), e.end()));
    sampleData(w, mod);
    return w.take();
}

// Like packPromizerStream, but cells are converted before they enter the dictionary, and an empty
// cell is an ordinary all-zero entry. The two versions differ in what precedes the header, in the
// scale of the finetune and in four zero bytes before the samples.
std::vector<std::uint8_t> packPromizerDictionary(const ParsedMod& mod, bool version40) {
    const std::size_t start = version40 ? 4 : 5198;
    std::vector<int> used(mod.orders.begin(), mod.orders.begin() + mod.songLength);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<std::array<std::uint8_t, 4>> dictionary;
    std::vector<int> stream;
    for (int p : used) {
        const auto& data = mod.patterns[static_cast<std::size_t>(p)];
        bool ended = false;
        for (std::size_t at = 0; at < 1024 && !ended; at += 4) {
            const std::uint8_t* e = data.data() + at;
            // Instrument times 4 and note index times 2: instrument 3 with index 13 is stored as
            // 12, 26.
            const std::array<std::uint8_t, 4> entry = {static_cast<std::uint8_t>(instrumentOf(e) << 2),
                                                       static_cast<std::uint8_t>(periodIndex(eventPeriod(e)) * 2),
                                                       static_cast<std::uint8_t>(e[2] & 0x0F), e[3]};
            auto it = std::find(dictionary.begin(), dictionary.end(), entry);
            if (it == dictionary.end()) it = dictionary.insert(dictionary.end(), entry);
            stream.push_back(static_cast<int>(it - dictionary.begin()));
            ended = (e[2] & 0x0F) == 0xB || (e[2] & 0x0F) == 0xD;
        }
    }
    // 516 is the header after the lead-in: 4 bytes, 128 position words, 31 records of 8 bytes and
    // two longs. Both offsets count from the end of the lead-in and not from the start of the
    // file.
    const std::size_t y = 516 + stream.size() * 2;
    const std::size_t x = y + dictionary.size() * 4;
    ByteWriter w;
    if (version40) {
        w.raw("PM40");
    } else {
        w.fill(start);
    }
    w.u16be(0).u16be(static_cast<unsigned>(mod.songLength * 4));
    // All 128 positions are written, unused ones as 0, which keeps the header at the fixed size
    // assumed above.
    for (int i = 0; i < 128; ++i) {
        const auto rank = i < mod.songLength
                              ? std::find(used.begin(), used.end(), mod.orders[static_cast<std::size_t>(i)]) - used.begin()
                              : 0;
        w.u16be(static_cast<unsigned>(rank * 0x400));
    }
    for (const auto& in : mod.instruments) {
        ParsedMod::Instrument stored = in;
        // The change is made on a copy, as mod is const. A finetune of -1 is stored as 0xFE in
        // this version.
        if (!version40) stored.finetune = in.finetune * 2;
        packedRecord(w, stored);
    }
    w.u32be(static_cast<std::uint32_t>(x)).u32be(static_cast<std::uint32_t>(y));
    for (int index : stream) w.u16be(static_cast<unsigned>(index));
    for (const auto& e : dictionary) w.raw(std::vector<std::uint8_t>(e.begin(), e.end()));
    if (!version40) w.u32be(0);
    sampleData(w, mod);
    return w.take();
}

std::vector<std::uint8_t> packPromizer20(const ParsedMod& mod) { return packPromizerDictionary(mod, false); }

// Stores patterns channel by channel, with events in 3 bytes and runs of empty rows in one. The
// packed length of a pattern varies, so a table of offsets leads to them.
std::vector<std::uint8_t> packAc1d(const ParsedMod& mod) {
    ByteWriter w;
    w.u8(static_cast<unsigned>(mod.songLength)).u8(0).u8(0xAC).u8(0x1D).u32be(0);
    for (const auto& in : mod.instruments) packedRecord(w, in);
    const std::size_t offsetsAt = w.size();
    // Room for 128 offsets, filled in by put32be below as the place of each pattern becomes known.
    w.fill(512);
    for (auto o : mod.orders) w.u8(o);
    for (int p = 0; p < mod.patternCount; ++p) {
        // Puts each pattern on an even offset; the padding must come before the offset is
        // recorded.
        if (w.size() & 1) w.u8(0);
        w.put32be(offsetsAt + 4 * static_cast<std::size_t>(p), static_cast<std::uint32_t>(w.size()));
        w.fill(12);
        for (int k = 0; k < 4; ++k) {
            const auto t = mod.track(p, k);
            for (int row = 0; row < 64;) {
                const std::uint8_t* e = t.data() + row * 4;
                if (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0) {
                    int run = 1;
                    while (row + run < 64 && std::all_of(t.begin() + (row + run) * 4, t.begin() + (row + run) * 4 + 4,
                                                         [](std::uint8_t v) { return v == 0; }))
                        ++run;
                    // A run ends with its track at the latest, so the byte lies between 0x81 and
                    // 0xC0.
                    w.u8(0x80u | static_cast<unsigned>(run));
                    row += run;
                    continue;
                }
                const int index = periodIndex(eventPeriod(e));
                const int s = instrumentOf(e);
                // Notes become 12 to 47, and 63 means none. Bit 6 takes the fifth instrument bit,
                // and bit 7 stays clear so that the byte cannot be taken for a run of empty rows.
                // Instrument 17 with index 13 gives 24 + 64 = 0x58.
                w.u8(static_cast<unsigned>((index == 0 ? 63 : index + 11) | ((s & 0x10) << 2)));
                w.u8(static_cast<unsigned>((s & 0x0F) << 4 | (e[2] & 0x0F))).u8(e[3]);
                ++row;
            }
        }
    }
    sampleData(w, mod);
    return w.take();
}

// Writes the samples ahead of the patterns and folds repeated events per channel. All offsets
// count from the start of the file.
std::vector<std::uint8_t> packPp10(const ParsedMod& mod) {
    std::vector<int> used(mod.orders.begin(), mod.orders.begin() + mod.songLength);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::size_t sampleBytes = 0;
    for (const auto& in : mod.instruments) sampleBytes += in.data.size();
    const std::size_t patternsAt = 960 + sampleBytes;

    // Every channel's events in the order the loader meets them (pattern
    // by pattern, row by row); a run of equal events is stored once with
    // its count, and a run may go on into the next stored pattern.
    using Ev = std::array<std::uint8_t, 4>;
    // One list per channel over all stored patterns, so a run can be followed across a pattern end
    // simply by reading on.
    std::array<std::vector<Ev>, 4> channel;
    for (int p : used)
        for (int row = 0; row < 64; ++row)
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* e = mod.patterns[static_cast<std::size_t>(p)].data() + (row * 4 + k) * 4;
                channel[static_cast<std::size_t>(k)].push_back(
                    {static_cast<std::uint8_t>(instrumentOf(e)), static_cast<std::uint8_t>(periodIndex(eventPeriod(e)) * 2),
                     static_cast<std::uint8_t>(e[2] & 0x0F), e[3]});
            }
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> starts;
    // Rows still covered by the last run of each channel. It is declared outside the pattern loop
    // so that a run can carry over into the next pattern.
    std::array<int, 4> repeating{};
    const std::size_t perPattern = 64;
    for (std::size_t pi = 0; pi < used.size(); ++pi) {
        starts.push_back(data.size());
        for (std::size_t row = 0; row < perPattern; ++row)
            for (std::size_t k = 0; k < 4; ++k) {
                if (repeating[k] > 0) {
                    --repeating[k];
                    continue;
                }
                const auto& events = channel[k];
                const std::size_t at = pi * perPattern + row;
                const Ev& ev = events[at];
                data.insert(data.end(), {ev[0], ev[1], ev[2], ev[3]});
                int run = 0;
                while (at + 1 + static_cast<std::size_t>(run) < events.size() && run < 255 &&
                       events[at + 1 + static_cast<std::size_t>(run)] == ev)
                    ++run;
                // The count is stored downwards after an 0xFF: three further copies give FF FC.
                // The limit of 255 on run keeps the result in a byte, with 00 as the longest run.
                if (run > 0) data.insert(data.end(), {0xFF, static_cast<std::uint8_t>(255 - run)});
                repeating[k] = run;
            }
        if (data.size() == starts.back()) data.insert(data.end(), {0, 0});   // keeps the offsets apart
    }

    ByteWriter w;
    // The samples start right behind the 960-byte header; the patterns follow them at patternsAt.
    std::uint32_t dataAt = 960;
    for (const auto& in : mod.instruments) {
        w.u16be(static_cast<unsigned>(in.lengthWords)).u8(0).u8(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(in.loopStartWords)).u16be(static_cast<unsigned>(in.loopLengthWords));
        w.u32be(dataAt).u8(static_cast<unsigned>(in.finetune) & 0xFF).u8(0);
        dataAt += static_cast<std::uint32_t>(in.data.size());
    }
    w.u16be(static_cast<unsigned>(mod.songLength * 4));
    w.fill(448 - w.size());
    for (int i = 0; i < mod.songLength; ++i) {
        // Looks up where the position's pattern sits in used, which is also its index in starts.
        const auto rank = std::find(used.begin(), used.end(), mod.orders[static_cast<std::size_t>(i)]) - used.begin();
        w.u32be(static_cast<std::uint32_t>(patternsAt + starts[static_cast<std::size_t>(rank)]));
    }
    // 448 bytes plus 128 offsets of 4 bytes make 960, so unused positions are left as padding.
    w.fill(960 - w.size());
    sampleData(w, mod);
    w.raw(data);
    return w.take();
}

namespace {

// XANN's effect code for a Protracker effect, -1 where it has none (8xy,
// E0x, E8x).
int xannCode(int effect, int param) {
    // The entry for 0xE is a placeholder, because that effect goes to the second table.
    static const int plain[16] = {1, 2, 3, 4, 6, 8, 10, 12, -1, 14, 16, 17, 18, 19, 0, 20};
    // A cell of effect 0 with parameter 0 has no effect at all, and must be kept apart from effect
    // 0 with a parameter, which gets code 1.
    if (effect == 0 && param == 0) return 0;
    if (effect != 0xE) return plain[effect];
    static const int extended[16] = {-1, 23, 24, 25, 27, 28, 29, 31, -1, 32, 34, 35, 36, 37, 38, 39};
    // Picks by the high nibble alone: E93 gives 32. The low nibble is not lost, since packXann
    // writes the whole parameter next to the code.
    return extended[param >> 4];
}

}  // namespace

// Keeps patterns at 1024 bytes with converted cells, starting at 1084 as in a module. Throws
// std::runtime_error when xannCode has no code for an effect.
std::vector<std::uint8_t> packXann(const ParsedMod& mod) {
    ByteWriter w;
    // A position holds the file offset of its pattern: order 2 gives 1084 + 2048 = 3132.
    for (int i = 0; i < mod.songLength; ++i) w.u32be(1084u + 1024u * mod.orders[static_cast<std::size_t>(i)]);
    w.fill(518 - w.size());
    // Sample addresses count from this base and not from the start of the file. The loop start is
    // an address as well, so it is the sample's own address plus the loop offset in bytes.
    std::uint32_t address = 0x10000;
    for (const auto& in : mod.instruments) {
        w.u8(static_cast<unsigned>(in.finetune) & 0xFF).u8(static_cast<unsigned>(in.volume));
        w.u32be(address + 2u * static_cast<unsigned>(in.loopStartWords)).u16be(static_cast<unsigned>(in.loopLengthWords));
        w.u32be(address).u16be(static_cast<unsigned>(in.lengthWords)).u16be(0);
        address += static_cast<std::uint32_t>(in.data.size());
    }
    w.fill(1084 - w.size());
    for (const auto& p : mod.patterns)
        for (std::size_t at = 0; at < p.size(); at += 4) {
            const std::uint8_t* e = p.data() + at;
            const int code = xannCode(e[2] & 0x0F, e[3]);
            if (code < 0) throw std::runtime_error("effect XANN cannot store");
            // The instrument is stored times 8, so 31 gives 248 and still fits; the effect code
            // below is stored times 4, at most 156.
            w.u8(static_cast<unsigned>(instrumentOf(e) << 3)).u8(static_cast<unsigned>(periodIndex(eventPeriod(e)) * 2));
            w.u8(static_cast<unsigned>(code << 2)).u8(e[3]);
        }
    sampleData(w, mod);
    return w.take();
}

// Lists just the cells that hold something, each led by its place in the pattern. The patterns are
// built first, since the header opens with the offset of the order table behind them.
std::vector<std::uint8_t> packZen(const ParsedMod& mod) {
    std::vector<std::uint8_t> patterns;
    std::vector<std::uint32_t> starts;
    for (const auto& p : mod.patterns) {
        // 502 is the header size: 6 bytes and 31 records of 16.
        starts.push_back(static_cast<std::uint32_t>(502 + patterns.size()));
        // Counts cells as row * 4 + channel, so 0 to 255 covers a pattern and fits the leading
        // byte.
        for (int at = 0; at < 64 * 4; ++at) {
            const std::uint8_t* e = p.data() + at * 4;
            if (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0) continue;
            // Place 255 would be the same byte as the 0xFF that ends a pattern.
            if (at == 255) throw std::runtime_error("Zen Packer cannot store row 63 of channel 3");
            const int s = instrumentOf(e);
            patterns.insert(patterns.end(), {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(periodIndex(eventPeriod(e)) << 1 | (s >> 4)),
                                             static_cast<std::uint8_t>((s & 0x0F) << 4 | (e[2] & 0x0F)), e[3]});
        }
        patterns.insert(patterns.end(), {0xFF, 0, 0, 0});
    }
    const std::uint32_t orderTable = static_cast<std::uint32_t>(502 + patterns.size());
    // The order table has one long per position and a closing 0xFFFFFFFF, which is the extra 4.
    std::uint32_t address = orderTable + 4 * static_cast<std::uint32_t>(mod.songLength) + 4;
    ByteWriter w;
    w.u32be(orderTable).u8(static_cast<unsigned>(mod.patternCount - 1)).u8(static_cast<unsigned>(mod.songLength));
    for (const auto& in : mod.instruments) {
        // The same limit as the sampleData call at the end. A sample that is left out gets the
        // current address but does not advance it, so the later addresses still match.
        const bool stored = in.data.size() > 4;
        // The finetune as a 16-bit multiple of 72: -1 becomes 0xFFB8.
        w.u16be(static_cast<unsigned>(in.finetune * 72) & 0xFFFF).u16be(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(in.lengthWords)).u16be(static_cast<unsigned>(in.loopLengthWords));
        w.u32be(address).u32be(address + 2u * static_cast<unsigned>(in.loopStartWords));
        if (stored) address += static_cast<std::uint32_t>(in.data.size());
    }
    w.raw(patterns);
    for (int i = 0; i < mod.songLength; ++i) w.u32be(starts[mod.orders[static_cast<std::size_t>(i)]]);
    w.u32be(0xFFFFFFFF);
    sampleData(w, mod, 4);
    return w.take();
}

namespace {

// A slide of one nibble as NoisePacker's signed amount.
int npSigned(int param) {
    if ((param & 0xF0) && (param & 0x0F)) throw std::runtime_error("NoisePacker cannot store a slide both ways");
    // High nibble slides are positive and low nibble ones negative, the reverse of p60aUnits: 0x30
    // gives 3 and 0x03 gives 0xFD. The mask turns the 256 of a zero parameter back into 0.
    return param & 0xF0 ? param >> 4 : (256 - param) & 0xFF;
}

// Packs a cell into 3 bytes and converts the effects this format numbers or scales differently.
std::array<std::uint8_t, 3> npUnit(const std::uint8_t* e) {
    const int s = instrumentOf(e);
    int effect = e[2] & 0x0F;
    int param = e[3];
    if (effect == 7 || effect == 8) throw std::runtime_error("NoisePacker cannot store 7xy or 8xy");
    if (effect == 5 || effect == 6) param = npSigned(param);
    // A slide in one direction moves to effect 7 with a signed amount, one reason why a real 7xy
    // is refused above. With both nibbles set the effect stays 0xA with its parameter unchanged.
    if (effect == 0xA && !((param & 0xF0) && (param & 0x0F))) {
        effect = 7;
        param = npSigned(param);
    }
    // Position 5 is stored as 2 * 5 - 4 = 6; the mask wraps the negative results of 0 and 1.
    if (effect == 0xB) param = (2 * param - 4) & 0xFF;
    return {static_cast<std::uint8_t>(periodIndex(eventPeriod(e)) << 1 | (s >> 4 & 1)),
            static_cast<std::uint8_t>((s & 0x0F) << 4 | effect), static_cast<std::uint8_t>(param)};
}

}  // namespace

// Stores the distinct tracks of all patterns, played or not, and a table of four track entries per
// pattern. version 3 differs in the layout of the instrument records and in the padding before the
// samples.
std::vector<std::uint8_t> packNp(const ParsedMod& mod, int version) {
    int n = 0;
    for (int i = 0; i < 31; ++i)
        if (mod.instruments[static_cast<std::size_t>(i)].lengthWords > 0) n = i + 1;
    std::vector<std::array<std::uint8_t, 256>> tracks;
    std::vector<int> table;
    for (int p = 0; p < mod.patternCount; ++p)
        for (int k = 3; k >= 0; --k) {
            const auto t = mod.track(p, k);
            auto it = std::find(tracks.begin(), tracks.end(), t);
            if (it == tracks.end()) it = tracks.insert(tracks.end(), t);
            table.push_back(static_cast<int>(it - tracks.begin()));
        }
    std::vector<std::uint8_t> data;
    for (const auto& t : tracks)
        for (int row = 0; row < 64;) {
            int run = 0;
            while (row + run < 64 && std::all_of(t.begin() + (row + run) * 4, t.begin() + (row + run) * 4 + 4,
                                                 [](std::uint8_t v) { return v == 0; }))
                ++run;
            // A single empty row is left to npUnit, which gives three zero bytes, the same size as
            // a run. Four empty rows store 256 - 3 = 0xFD; the longest run, 64, gives 0xC1, well
            // above the 73 an event's first byte can reach.
            if (run >= 2) {
                data.insert(data.end(), {static_cast<std::uint8_t>(256 - (run - 1)), 0, 0});
                row += run;
                continue;
            }
            const auto unit = npUnit(t.data() + row * 4);
            data.insert(data.end(), unit.begin(), unit.end());
            ++row;
        }
    if (version == 3 && data.size() % 2) data.push_back(0);   // the samples start on an even byte

    ByteWriter w;
    w.u16be(static_cast<unsigned>(16 * n + 4)).u16be(static_cast<unsigned>(2 * mod.songLength)).u16be(0);
    w.u16be(static_cast<unsigned>(data.size()));
    for (int i = 0; i < n; ++i) {
        const auto& in = mod.instruments[static_cast<std::size_t>(i)];
        // Both layouts take 16 bytes, which the 16 * n in the header depends on.
        if (version == 3) {
            w.u8(static_cast<unsigned>(in.finetune) & 0xFF).u8(static_cast<unsigned>(in.volume)).u32be(0);
            w.u16be(static_cast<unsigned>(in.lengthWords)).u32be(0);
        } else {
            w.u32be(0).u16be(static_cast<unsigned>(in.lengthWords)).u8(static_cast<unsigned>(in.finetune) & 0xFF);
            w.u8(static_cast<unsigned>(in.volume)).u32be(0);
        }
        w.u16be(static_cast<unsigned>(in.loopLengthWords)).u16be(static_cast<unsigned>(in.loopStartWords));
    }
    w.u32be(0);
    // A pattern has four 2-byte entries in the track table, so a position stores 8 times its
    // pattern number.
    for (int i = 0; i < mod.songLength; ++i) w.u16be(8u * mod.orders[static_cast<std::size_t>(i)]);
    for (int t : table) w.u16be(static_cast<unsigned>(t * 192));
    w.raw(data);
    sampleData(w, mod);
    return w.take();
}

namespace {

// Samples the loader reads (longer than minBytes) in order, then the bytes
// of the shorter ones, which the file holds but the loader skips.
void sampleDataShortLast(ByteWriter& w, const ParsedMod& mod, std::size_t minBytes) {
    sampleData(w, mod, minBytes);
    for (const auto& in : mod.instruments)
        if (in.data.size() <= minBytes) w.raw(in.data);
}

}  // namespace

// Packs cells into 1 to 3 bytes, so the header has an offset for each pattern. The offsets count
// from the start of the pattern data.
std::vector<std::uint8_t> packDi(const ParsedMod& mod) {
    int n = 0;
    for (int i = 0; i < 31; ++i)
        if (mod.instruments[static_cast<std::size_t>(i)].lengthWords > 0) n = i + 1;
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> starts;
    for (const auto& p : mod.patterns) {
        starts.push_back(data.size());
        for (std::size_t at = 0; at < p.size(); at += 4) {
            const std::uint8_t* e = p.data() + at;
            // An empty cell is the single byte 0xFF.
            if (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0) {
                data.push_back(0xFF);
                continue;
            }
            const int index = periodIndex(eventPeriod(e));
            // Bit 7 says that a parameter byte follows, the next five bits are the instrument and
            // the last two the top of the note index. Instrument 5, index 13, effect 0xC with
            // parameter 0x20 gives 94 DC 20.
            const int a = (e[3] ? 0x80 : 0) | (instrumentOf(e) & 0x1F) << 2 | index >> 4;
            // 0xFF is taken by the empty cell, so an event must not begin with it.
            if (a == 0xFF) throw std::runtime_error("Digital Illusions event reads as empty");
            data.push_back(static_cast<std::uint8_t>(a));
            data.push_back(static_cast<std::uint8_t>((index & 0x0F) << 4 | (e[2] & 0x0F)));
            if (e[3]) data.push_back(e[3]);
        }
    }
    // 14 bytes of count and offsets, 8 per instrument and 2 per pattern offset; the orders come
    // next, closed by an 0xFF that accounts for the 1 below.
    const std::size_t orderAt = 14 + 8 * static_cast<std::size_t>(n) + 2 * mod.patterns.size();
    const std::size_t patternsAt = orderAt + static_cast<std::size_t>(mod.songLength) + 1;
    ByteWriter w;
    w.u16be(static_cast<unsigned>(n)).u32be(static_cast<std::uint32_t>(orderAt)).u32be(static_cast<std::uint32_t>(patternsAt));
    w.u32be(static_cast<std::uint32_t>(patternsAt + data.size()));
    for (int i = 0; i < n; ++i) {
        const auto& in = mod.instruments[static_cast<std::size_t>(i)];
        w.u16be(static_cast<unsigned>(in.lengthWords)).u8(0).u8(static_cast<unsigned>(in.volume));
        w.u16be(static_cast<unsigned>(in.loopStartWords * 2)).u16be(static_cast<unsigned>(in.loopLengthWords));
    }
    for (std::size_t s : starts) w.u16be(static_cast<unsigned>(s));
    for (int i = 0; i < mod.songLength; ++i) w.u8(mod.orders[static_cast<std::size_t>(i)]);
    w.u8(0xFF);
    w.raw(data);
    sampleDataShortLast(w, mod, 2);
    return w.take();
}

// The instrument records without finetune, the orders and the unchanged patterns up to the highest
// one played. zeroGap puts four zero bytes before the patterns.
std::vector<std::uint8_t> packMp(const ParsedMod& mod, bool zeroGap) {
    ByteWriter w;
    for (const auto& in : mod.instruments) {
        ParsedMod::Instrument plain = in;
        plain.finetune = 0;
        packedRecord(w, plain);
    }
    w.u8(static_cast<unsigned>(mod.songLength)).u8(0);
    for (auto o : mod.orders) w.u8(o);
    if (zeroGap) w.u32be(0);
    int patterns = 0;
    for (int i = 0; i < mod.songLength; ++i) patterns = std::max(patterns, mod.orders[static_cast<std::size_t>(i)] + 1);
    for (int p = 0; p < patterns; ++p) {
        const auto& data = mod.patterns[static_cast<std::size_t>(p)];
        // Four zero bytes at this place look just like the gap, so without it the first cell must
        // hold something.
        if (p == 0 && !zeroGap && std::all_of(data.begin(), data.begin() + 4, [](std::uint8_t v) { return v == 0; }))
            throw std::runtime_error("Module Protector without the gap needs an event at the start");
        w.raw(std::vector<std::uint8_t>(data.begin(), data.end()));
    }
    sampleDataShortLast(w, mod, 2);
    return w.take();
}

// Stores tracks as 4-byte units: plain events, runs of empty rows, or one reference for a track
// that occurred before.
std::vector<std::uint8_t> packCrb(const ParsedMod& mod) {
    ByteWriter w;
    for (const auto& in : mod.instruments) packedRecord(w, in);
    w.u8(static_cast<unsigned>(mod.songLength)).u8(0x7F);
    for (auto o : mod.orders) w.u8(o);
    std::vector<std::array<std::uint8_t, 256>> stored;
    for (int p = 0; p < mod.patternCount; ++p)
        for (int k = 0; k < 4; ++k) {
            const auto t = mod.track(p, k);
            // Tracks replaced by a reference are entered too, so an index here is always pattern *
            // 4 + channel. The search below leaves out the entry just added, or the track would
            // find itself.
            stored.push_back(t);
            const auto earlier = std::find(stored.begin(), stored.end() - 1, t);
            if (earlier != stored.end() - 1) {
                // find returns the first occurrence, which is the one written out in full. Track 5
                // becomes 5 * 4 = 20 and the unit C0 00 00 14.
                const auto r = static_cast<unsigned>(earlier - stored.begin()) << 2;
                w.u8(0xC0).u8(0).u8(r >> 8).u8(r & 0xFF);
                continue;
            }
            for (int row = 0; row < 64;) {
                int run = 0;
                while (row + run < 64 && std::all_of(t.begin() + (row + run) * 4, t.begin() + (row + run) * 4 + 4,
                                                     [](std::uint8_t v) { return v == 0; }))
                    ++run;
                // One empty row has a unit of its own, and a longer run stores its length minus
                // one: five rows give 80 00 00 04.
                if (run == 1) {
                    w.u8(0x40).u8(0).u8(0).u8(0);
                } else if (run > 1) {
                    w.u8(0x80).u8(0).u8(0).u8(static_cast<unsigned>(run - 1));
                } else {
                    const std::uint8_t* e = t.data() + row * 4;
                    // The top two bits of the first byte mark the special units, so an event must
                    // have them clear.
                    if (e[0] & 0xC0) throw std::runtime_error("Heatseeker event reads as another unit");
                    w.u8(e[0]).u8(e[1]).u8(e[2]).u8(e[3]);
                    // An event counts as a run of one, so the step below serves all three cases.
                    run = 1;
                }
                row += run;
            }
        }
    sampleData(w, mod);
    return w.take();
}

// Writes notes and instruments in 2-byte cells; the samples go into separate files made by
// almSampleFiles. Throws if a cell has an effect.
std::vector<std::uint8_t> packAlm(const ParsedMod& mod, int speed) {
    ByteWriter w;
    // A speed above zero selects the first mark and is stored doubled, so 6 gives 12; zero or less
    // selects the other mark with a zero byte.
    w.raw(speed > 0 ? "ALEYMOD" : "ALEY MO").u8(static_cast<unsigned>(std::max(speed, 0) * 2));
    w.u8(static_cast<unsigned>(mod.songLength)).u8(0);
    for (auto o : mod.orders) w.u8(o);
    for (const auto& p : mod.patterns)
        for (std::size_t at = 0; at < p.size(); at += 4) {
            const std::uint8_t* e = p.data() + at;
            if ((e[2] & 0x0F) != 0 || e[3] != 0) throw std::runtime_error("Aley Keptr stores no effects");
            const int index = periodIndex(eventPeriod(e));
            w.u8(index == 0 ? 0u : static_cast<unsigned>(index)).u8(static_cast<unsigned>(instrumentOf(e)));
        }
    return w.take();
}

// Returns one file per instrument, in order. Empty samples give an empty file, so the index still
// matches the instrument.
std::vector<std::vector<std::uint8_t>> almSampleFiles(const ParsedMod& mod) {
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& in : mod.instruments) {
        std::vector<std::uint8_t> data;
        // Flipping the top bit turns signed samples into unsigned ones: 0x00 becomes 0x80.
        for (std::uint8_t b : in.data) data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
        const bool loop = in.loopLengthWords > 1;
        // A file without a header has to begin with a byte other than zero, because a header
        // begins with one. Data that starts with zero therefore gets a header even when it has no
        // loop, with start and end both 0.
        if (data.empty() || (!loop && data[0] != 0)) {
            files.push_back(data);
            continue;
        }
        const unsigned start = loop ? 2u * static_cast<unsigned>(in.loopStartWords) : 0;
        const unsigned end = loop ? start + 2u * static_cast<unsigned>(in.loopLengthWords) : 0;
        ByteWriter w;
        // The two offsets are in bytes and low byte first, unlike the big-endian words elsewhere:
        // a loop start of 300 is written as 2C 01.
        w.u8(0).u8(start & 0xFF).u8(start >> 8).u8(end & 0xFF).u8(end >> 8).raw(data);
        files.push_back(w.take());
    }
    return files;
}

}  // namespace trv::test
