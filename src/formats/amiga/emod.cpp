// Quadra Composer modules: an IFF "FORM" of type "EMOD" with a header chunk
// (samples, pattern directory, order list), the pattern data and the sample
// data. Four channels; each pattern has its own number of rows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"

namespace trv {
namespace {

// Recognises the file by its two IFF ids, then lets a chunk reader call one handler of EmodLoader
// for each chunk it knows. The header handler sizes the Module's tables and keeps the pattern
// directory. The pattern and sample handlers depend on both, so the header chunk has to come
// before them. Neither data chunk is read by offsets: each is walked front to back, and the
// directory or the sample table says how much belongs to each entry.
constexpr int kChannels = 4;
constexpr int kEventBytes = 4;
// Note index 0 is Protracker's period 856, the Module's note 37.
constexpr int kNoteBase = 37;
constexpr int kNoNote = 255;

struct EmodSampleEntry {
    int volume = 0;
    // Counted in 16-bit words, as are the loop fields; buildInstruments doubles them to bytes.
    int lengthWords = 0;
    std::string name;             // 20 bytes
    bool looped = false;
    std::uint8_t finetune = 0;    // high nibble: the Protracker finetune, signed
    int loopStartWords = 0;
    int loopLengthWords = 0;
};

EmodSampleEntry readSampleEntry(Reader& r) {
    EmodSampleEntry e;
    // Dropped, because a sample's place in the table serves as its index, both for its instrument
    // and for its turn in the 8SMP data.
    r.skip(1);   // sample number
    e.volume = r.u8();
    e.lengthWords = r.u16be();
    e.name = r.text(20);
    e.looped = (r.u8() & 1) != 0;
    e.finetune = r.u8();
    e.loopStartWords = r.u16be();
    e.loopLengthWords = r.u16be();
    // Passed over so that the next entry starts 34 bytes after this one.
    r.skip(4);
    return e;
}

struct EmodDirectoryEntry {
    int pattern = 0;
    int rows = 0;
};

EmodDirectoryEntry readDirectoryEntry(Reader& r) {
    EmodDirectoryEntry e;
    e.pattern = r.u8();
    // Stored as the count less one: 0 is 1 row, 63 is 64 rows and 255 is 256.
    e.rows = r.u8() + 1;
    r.skip(20 + 4);   // name and a value the player has no use for
    return e;
}

struct EmodHeader {
    int version = 0;
    std::string songName;         // 20 bytes
    std::string composer;         // 20 bytes
    int tempo = 0;
    std::vector<EmodSampleEntry> samples;
    std::vector<EmodDirectoryEntry> directory;
    std::vector<std::uint8_t> orders;
};

// The fields have no offsets, so they must be read in exactly this order. Each table follows its
// own one-byte count and so has at most 255 entries.
EmodHeader readHeader(Reader& r) {
    EmodHeader h;
    h.version = r.u16be();
    h.songName = r.text(20);
    h.composer = r.text(20);
    h.tempo = r.u8();
    h.samples.resize(r.u8());
    for (auto& s : h.samples) s = readSampleEntry(r);
    r.skip(1);
    h.directory.resize(r.u8());
    for (auto& d : h.directory) d = readDirectoryEntry(r);
    h.orders = r.bytes(r.u8());
    return h;
}

// Signed, in 1/128 semitone: the high nibble is Protracker's -8..7.
int finetuneOf(std::uint8_t stored) { return (static_cast<std::int8_t>(stored) >> 4) * 16; }

// The bytes are instrument, note, command and parameter: 03 0C 0C 20 gives instrument 3, note 12 +
// 37 = 49 and command C with parameter 20.
Event decodeEvent(std::span<const std::uint8_t> b) {
    Event e;
    e.instrument = b[0];
    const int n = b[1] + kNoteBase;
    // Past the note range a byte would read as key off or wrap: no note.
    e.note = (b[1] == kNoNote || n > note::Last) ? note::None : static_cast<std::uint8_t>(n);
    setProtrackerCommand(e, b[2] & 0x0F, b[3]);
    return e;
}

class EmodLoader {
public:
    explicit EmodLoader(LoadContext& ctx) : ctx_(ctx), module_(ctx.module), opt_(ctx.options) {}

    // The handlers capture this, so the loader has to outlive every use of the chunk reader.
    void registerChunks(ChunkReader& chunks) {
        chunks.on("EMIC", [this](const ChunkReader::Chunk& c) { header(c.data); });
        chunks.on("PATT", [this](const ChunkReader::Chunk& c) { patterns(c.data); });
        chunks.on("8SMP", [this](const ChunkReader::Chunk& c) { samples(c.data); });
    }

private:
    void header(std::span<const std::uint8_t> data) {
        // The tables the later chunks fill are made once.
        if (headerRead_) return;
        headerRead_ = true;
        Reader r(data);
        const EmodHeader h = readHeader(r);
        auto& head = module_.header;
        head.initialTempo = h.tempo;
        // Set before buildInstruments runs, since allocateInstruments is given no sizes of its
        // own.
        head.instrumentCount = head.sampleCount = static_cast<int>(h.samples.size());
        opt_.moduleName = h.songName;
        char type[48];
        std::snprintf(type, sizeof type, "EMOD v%d (Quadra Composer)", h.version);
        opt_.moduleType = type;
        ctx_.report.header(opt_, 0, {}, h.composer);

        buildInstruments(h);

        head.songLength = static_cast<int>(h.orders.size());
        ctx_.report.text({1}, "Module length  : %d\n", head.songLength);
        // At most 255 entries, as their count is one byte. The copy does not grow the order list,
        // which needs that room already.
        std::copy(h.orders.begin(), h.orders.end(), module_.orders.begin());
        // Kept past this call because patterns() needs the entries in their stored order.
        directory_ = h.directory;
        // Every pattern the song or the directory names has a place in the tables.
        head.patternCount = static_cast<int>(directory_.size());
        // With two directory entries for patterns 0 and 3 and an order list naming 5, the count
        // goes from 2 to 6. Covering the directory's numbers too keeps the indexing below in
        // range.
        for (std::uint8_t o : h.orders) head.patternCount = std::max(head.patternCount, o + 1);
        for (const auto& d : directory_) head.patternCount = std::max(head.patternCount, d.pattern + 1);
        head.trackCount = head.patternCount * kChannels;
        head.channelCount = kChannels;
        module_.allocatePatterns();
        // A pattern the directory does not describe has no rows and is passed over.
        for (Pattern& p : module_.patterns) p.rows = 0;
        for (const auto& d : directory_) {
            Pattern& p = module_.patterns[static_cast<std::size_t>(d.pattern)];
            p.rows = d.rows;
            p.trackIndex.resize(kChannels);
            for (int c = 0; c < kChannels; ++c) {
                // Tracks lie pattern by pattern: pattern 3, channel 2 is track 14.
                const int t = d.pattern * kChannels + c;
                p.trackIndex[static_cast<std::size_t>(c)] = t;
                module_.tracks[static_cast<std::size_t>(t)] = Track(d.rows);
            }
        }
    }

    void buildInstruments(const EmodHeader& h) {
        module_.allocateInstruments();
        ctx_.report.table({2}, "     Instrument name      Len  LBeg LEnd L Vol Fin\n",
                          {"[%2X]", " %-20.20s", " %04x", " %04x", " %04x", " %c", " V%02x", " %+d", "\n"});
        for (std::size_t i = 0; i < h.samples.size(); ++i) {
            const EmodSampleEntry& e = h.samples[i];
            Instrument& ins = module_.instruments[i];
            Sample& s = module_.samples[i];
            // An empty sample still has its sub-instrument.
            ins.subInstrumentCount = 1;
            ins.name = cleanedName(e.name);
            s.name = ins.name;
            SubInstrument sub;
            sub.volume = e.volume;
            sub.pan = 128;
            // A stored F0 is -1 after the shift and becomes -16; the low nibble is lost.
            sub.finetune = finetuneOf(e.finetune);
            sub.sampleIndex = static_cast<int>(i);
            ins.subInstruments.assign(1, sub);
            s.length = e.lengthWords * 2;
            s.loopStart = e.loopStartWords * 2;
            // The file gives a loop length, the Sample wants an end: start 100 and length 50 in
            // words become bytes 200 to 300.
            s.loopEnd = (e.loopStartWords + e.loopLengthWords) * 2;
            s.flags = e.looped ? smp::Loop : 0;
            // A nameless sample of at most one word is left out of the table only; its instrument
            // is still set up.
            if (!ins.name.empty() || s.length > 2)
                ctx_.report.row({static_cast<int>(i), ins.name, s.length, s.loopStart, s.loopEnd, e.looped ? 'L' : ' ',
                                 e.volume, static_cast<std::int8_t>(e.finetune) >> 4});
        }
    }

    // Events are stored row by row, four channels to a row, with patterns in directory order and
    // not by pattern number.
    void patterns(std::span<const std::uint8_t> data) {
        ctx_.report.group("Stored patterns", static_cast<int>(directory_.size()));
        std::size_t at = 0;
        for (const auto& d : directory_) {
            const Pattern& p = module_.patterns[static_cast<std::size_t>(d.pattern)];
            // Counts this entry's own rows, not those of the Pattern, which a later entry may have
            // changed. An entry of 64 rows takes up 1024 bytes even if its pattern ends up with
            // 32.
            for (int row = 0; row < d.rows; ++row)
                for (int c = 0; c < kChannels; ++c) {
                    // Data the chunk does not hold is no event; a pattern
                    // named twice keeps the rows of its last entry.
                    if (at + kEventBytes <= data.size()) {
                        Track& t = module_.tracks[static_cast<std::size_t>(p.trackIndex[static_cast<std::size_t>(c)])];
                        // Guards the earlier, longer entry of a pattern named twice: its surplus
                        // rows have no place in the track.
                        if (row < t.rows) t.events[static_cast<std::size_t>(row)] = decodeEvent(data.subspan(at, kEventBytes));
                    }
                    // Moves on even when nothing was stored, or the following patterns would be
                    // read from the wrong place.
                    at += kEventBytes;
                }
            ctx_.report.step();
        }
        ctx_.report.end();
    }

    void samples(std::span<const std::uint8_t> data) {
        ctx_.report.group("Stored samples ", module_.header.sampleCount);
        std::size_t at = 0;
        for (std::size_t i = 0; i < module_.samples.size(); ++i) {
            const Sample& s = module_.samples[i];
            // subspan must not start beyond the data. With 1000 bytes and three samples of 600,
            // the second gets 400 bytes and the third none.
            const std::size_t from = std::min(at, data.size());
            const auto bytes = data.subspan(from, std::min(static_cast<std::size_t>(s.length), data.size() - from));
            ingestFromBytes(ctx_, static_cast<int>(i), s, bytes);
            // Advances by the length in the table, not by the bytes found.
            at += static_cast<std::size_t>(s.length);
            ctx_.report.step();
        }
        ctx_.report.end();
    }

    LoadContext& ctx_;
    Module& module_;
    Options& opt_;
    bool headerRead_ = false;
    // In file order, duplicates included; empty until the header chunk is read.
    std::vector<EmodDirectoryEntry> directory_;
};

}  // namespace

int loadEmod(LoadContext& ctx) {
    Reader& file = ctx.file;
    file.seek(0);
    resetHeader(ctx.module.header);
    if (!file.bytesAtIs(0, "FORM") || !file.bytesAtIs(8, "EMOD")) return ld::NotThisFormat;
    // The chunks begin after the FORM id, its four-byte size and the EMOD type.
    file.seek(12);

    // Declared before the chunk reader and so destroyed after it, which keeps the captured pointer
    // valid.
    EmodLoader loader(ctx);
    ChunkReader chunks;
    loader.registerChunks(chunks);
    chunks.readAll(file);
    chunks.release();
    return ld::Loaded;
}

}  // namespace trv
