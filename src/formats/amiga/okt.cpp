// Oktalyzer modules: "OKTASONG", then big-endian IFF chunks. Four Amiga
// channel positions, each playing one channel or a pair of them (4 to 8
// channels), up to 36 samples, patterns of any number of rows. A pair is
// mixed in software into one Amiga channel, so its samples must be 7-bit:
// each sample's mode says where it may play (0: on pairs, stored 7-bit;
// 1: on single channels, full 8-bit; 2: on both, 7-bit).
// Each chunk has its own callback; they fill the Module in the order the
// format stores its chunks, and every one of them copes with a chunk that
// is missing, repeated, short or out of place.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "formats/amiga/commands.h"
#include "formats/common/command_table.h"
#include "formats/formats.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kMaxSamples = 36;
constexpr std::size_t kSampleEntryBytes = 32;
constexpr int kPositions = 4;
constexpr int kEventBytes = 4;
// Oktalyzer note 1 is Protracker's period 856, the Module's note 37.
constexpr int kNoteBase = 36;
constexpr std::string_view kSignature = "OKTASONG";

// The pan of each Amiga channel position: left, right, right, left. A
// position playing a pair gives both channels its pan.
constexpr std::array<int, kPositions> kPositionPans = {0, 255, 255, 0};

struct OktSampleEntry {
    std::string name;            // 20 bytes
    std::uint32_t length = 0;
    int loopStartWords = 0;      // the loop in 16-bit words, as Amiga channels count it
    int loopLengthWords = 0;
    int volume = 0;
    int mode = 0;                // 0 and 2: 7-bit data; 1: 8-bit
};

constexpr int kSingleChannelMode = 1;   // 8-bit: Oktalyzer's pair mixer cannot play it

OktSampleEntry readSampleEntry(Reader& r) {
    OktSampleEntry e;
    e.name = r.text(20);
    e.length = r.u32be();
    e.loopStartWords = r.u16be();
    e.loopLengthWords = r.u16be();
    e.volume = r.u16be();
    e.mode = r.u16be();
    return e;
}

struct OktEvent {
    int note = 0;                // 0 none, 1..36
    int sample = 0;              // 0-based
    int effect = 0;
    int param = 0;
};

OktEvent readEvent(Reader& r) {
    OktEvent e;
    e.note = r.u8();
    e.sample = r.u8();
    e.effect = r.u8();
    e.param = r.u8();
    return e;
}

// Oktalyzer effect numbers and what they become; every other number (also
// those past the table) plays nothing.
constexpr CommandTable<32> kCommands = [] {
    CommandTable<32> t{};
    t[1] = cmd::asIs(fx::PortaUp);          // 1 portamento up
    t[2] = cmd::asIs(fx::PortaDown);        // 2 portamento down
    t[10] = cmd::asIs(fx::Arpeggio);        // 10 arpeggio: down x, up y
    t[11] = cmd::asIs(fx::Arpeggio);        // 11 arpeggio: up x, down y
    t[12] = cmd::asIs(fx::Arpeggio);        // 12 arpeggio: down x, up y, back
    t[13] = cmd::asIs(fx::NoteSlideDown);   // 13 D: note down x semitones, every tick
    t[17] = cmd::asIs(fx::FineNoteSlideUp);    // 17 H: note up x semitones, once
    t[21] = cmd::asIs(fx::FineNoteSlideDown);  // 21 L: note down x semitones, once
    t[25] = cmd::asIs(fx::PositionJump);    // 25 position jump
    t[27] = cmd::asIs(fx::ReleaseLoop);     // 27 R: release, the sample plays on past its loop
    t[28] = cmd::asIs(fx::SpeedTempo);      // 28 set speed
    t[30] = cmd::asIs(fx::NoteSlideUp);     // 30 U: note up x semitones, every tick
    t[31] = cmd::asIs(fx::SetVolume);       // 31 set volume, or above 0x40 a volume slide
    return t;
}();
constexpr unsigned kFirstArpeggio = 10, kLastArpeggio = 12;

}  // namespace

// The parameters that mean something else than the internal code's: set
// volume above 0x40 holds the four volume slides, and the arpeggio's first
// step goes down.
Command oktCommand(unsigned stored, std::uint8_t p) {
    const Command c = translateCommand(kCommands, stored, p);
    if (c.effect == fx::SetVolume) {
        if (p > 0x40 && p <= 0x50) return {fx::VolumeSlide, static_cast<std::uint8_t>(p - 0x40)};
        if (p > 0x50 && p <= 0x60) return {fx::VolumeSlide, static_cast<std::uint8_t>(p << 4)};
        if (p > 0x60 && p <= 0x70) return {fx::Extended, static_cast<std::uint8_t>(((p + 0xA0) & 0xFF) | 0xB0)};
        if (p > 0x70 && p <= 0x80) return {fx::Extended, static_cast<std::uint8_t>(((p + 0x90) & 0xFF) | 0xA0)};
    }
    if (stored >= kFirstArpeggio && stored <= kLastArpeggio) {
        // Down x semitones is up 12 - x within the octave: the same pitch class.
        const int x = p >> 4;
        return {fx::Arpeggio, static_cast<std::uint8_t>(((24 - x) % 12) << 4 | (p & 0x0F))};
    }
    return c;
}

namespace {

constexpr int kFullVolume = 64;

// A pair is mixed into one Amiga channel, and its volume is that
// channel's: the volume commands of either channel set and slide it, and
// a note leaves it as it is, never taking its sample's volume (that works
// on single channels only). So notes there play at full note volume, and
// the commands become those of the channel volume the pair shares.
Command onPair(Command c) {
    const int x = c.param >> 4, y = c.param & 0x0F;
    switch (c.effect) {
    case fx::SetVolume: return {fx::SetChannelVolume, static_cast<std::uint8_t>(std::min<int>(c.param, kFullVolume))};
    case fx::VolumeSlide: return {fx::ChannelVolumeSlide, c.param};
    case fx::Extended:  // the fine slides: up x is x0, down y is 0y
        if (x == fx::ext::FineVolumeUp) return {fx::FineChannelVolumeSlide, static_cast<std::uint8_t>(y << 4)};
        if (x == fx::ext::FineVolumeDown) return {fx::FineChannelVolumeSlide, static_cast<std::uint8_t>(y)};
        return c;
    default: return c;
    }
}

// `silent`: the note names an 8-bit sample on a channel of a pair, which
// Oktalyzer does not play; the note still stops what the channel played.
Event convertEvent(const OktEvent& e, bool paired, bool silent) {
    Event ev;
    if (e.note != 0) {
        const int n = e.note + kNoteBase;
        if (silent) {
            ev.note = note::Cut;
        } else if (n <= note::Last) {   // past the range a byte would read as key off or wrap: no note
            ev.note = static_cast<std::uint8_t>(n);
            ev.instrument = static_cast<std::uint8_t>(e.sample + 1);
            if (paired) ev.volume = kFullVolume + 1;
        }
    }
    Command c = oktCommand(static_cast<unsigned>(e.effect), static_cast<std::uint8_t>(e.param));
    if (paired) c = onPair(c);
    ev.effect = c.effect;
    ev.param = c.param;
    return ev;
}

// The state the chunk callbacks share while one file loads.
class OktLoader {
public:
    explicit OktLoader(LoadContext& ctx) : ctx_(ctx), module_(ctx.module), opt_(ctx.options) {}

    void registerChunks(ChunkReader& chunks) {
        chunks.on("CMOD", [this](const ChunkReader::Chunk& c) { channelLayout(c.data); });
        chunks.on("SAMP", [this](const ChunkReader::Chunk& c) { sampleHeaders(c.data); });
        chunks.on("SPEE", [this](const ChunkReader::Chunk& c) { speed(c.data); });
        chunks.on("SLEN", [this](const ChunkReader::Chunk& c) { patternCount(c.data); });
        chunks.on("PLEN", [this](const ChunkReader::Chunk& c) { songLength(c.data); });
        chunks.on("PATT", [this](const ChunkReader::Chunk& c) { orders(c.data); });
        chunks.on("PBOD", [this](const ChunkReader::Chunk& c) { patternBody(c.data); });
        chunks.on("SBOD", [this](const ChunkReader::Chunk& c) { sampleBody(c.data); });
    }

private:
    static int word(std::span<const std::uint8_t> data) {
        Reader r(data);
        return r.u16be();
    }

    void channelLayout(std::span<const std::uint8_t> data) {
        // Once the tracks are laid out their channel count is fixed.
        if (patternsAllocated_) return;
        Reader r(data);
        auto& h = module_.header;
        h.channelCount = 0;
        for (int position = 0; position < kPositions; ++position) {
            const int copies = r.u16be() != 0 ? 2 : 1;
            const int first = h.channelCount;
            for (int k = 0; k < copies; ++k) {
                paired_[static_cast<std::size_t>(h.channelCount)] = copies == 2;
                ChannelDefaults& channel = module_.channels[static_cast<std::size_t>(h.channelCount++)];
                channel.pan = kPositionPans[static_cast<std::size_t>(position)];
                // A pair plays at the one volume of its Amiga channel.
                channel.sharesVolumeWith = k == 1 ? first : -1;
            }
        }
    }

    void sampleHeaders(std::span<const std::uint8_t> data) {
        // The sample bodies are matched to the first table; a second one
        // would pair them with other records.
        if (samplesAllocated_) return;
        samplesAllocated_ = true;
        // Only 36 samples have a place in the format; more entries are dropped.
        const int n = static_cast<int>(std::min<std::size_t>(data.size() / kSampleEntryBytes, kMaxSamples));
        auto& h = module_.header;
        h.instrumentCount = h.sampleCount = n;
        module_.allocateInstruments();
        ctx_.report.table({2}, {}, {"[%2X]", " %-20.20s", " %05x", " %05x", " %05x", " %c", " V%02x", " M%02x", "\n"});
        Reader r(data);
        for (int i = 0; i < n; ++i) {
            const OktSampleEntry e = readSampleEntry(r);
            const auto idx = static_cast<std::size_t>(i);
            Sample& s = module_.samples[idx];
            // An odd length loses its last byte, as the tracker plays it.
            s.length = static_cast<int>(std::min<std::uint32_t>(e.length & ~1u, std::numeric_limits<int>::max() - 1));
            // A loop of one word is the Amiga's way of saying none.
            s.loopStart = 2 * e.loopStartWords;
            s.loopEnd = s.loopStart + 2 * e.loopLengthWords;
            s.flags = e.loopLengthWords > 1 ? smp::Loop : 0;
            modes_[idx] = e.mode;

            Instrument& ins = module_.instruments[idx];
            ins.name = cleanedName(e.name);
            s.name = ins.name;
            ins.subInstrumentCount = s.length != 0 ? 1 : 0;
            SubInstrument sub;
            sub.volume = e.volume;
            sub.pan = 128;
            // Only samples with data have a body chunk: they are numbered among themselves.
            sub.sampleIndex = static_cast<int>(bodies_.size());
            ins.subInstruments.assign(1, sub);
            if (s.length != 0) bodies_.push_back(i);

            if (!ins.name.empty() || s.length > 1)
                ctx_.report.row({i, ins.name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ', e.volume,
                                 e.mode});
        }
    }

    void speed(std::span<const std::uint8_t> data) {
        module_.header.initialSpeed = word(data);
        module_.header.initialTempo = 125;
    }

    void patternCount(std::span<const std::uint8_t> data) {
        if (patternsAllocated_) return;
        module_.header.patternCount = word(data);
        module_.header.trackCount = module_.header.patternCount * module_.header.channelCount;
    }

    void songLength(std::span<const std::uint8_t> data) {
        // The order list holds 256 entries.
        module_.header.songLength = std::min(word(data), static_cast<int>(module_.orders.size()));
        ctx_.report.text({1}, "Module length  : %d patterns\n", module_.header.songLength);
    }

    void orders(std::span<const std::uint8_t> data) {
        // The whole stored order list, the first entry included; the song
        // length says how much of it plays.
        const std::size_t n = std::min(data.size(), module_.orders.size());
        std::copy_n(data.begin(), n, module_.orders.begin());
    }

    void allocatePatterns() {
        patternsAllocated_ = true;
        auto& h = module_.header;
        // The channel layout may have come after the pattern count.
        h.trackCount = h.patternCount * h.channelCount;
        module_.allocatePatterns();
        // A pattern without a body has no rows and is passed over.
        for (Pattern& p : module_.patterns) p.rows = 0;
        ctx_.report.group("Stored patterns", h.patternCount);
    }

    void patternBody(std::span<const std::uint8_t> data) {
        const auto& h = module_.header;
        if (patternCounter_ >= h.patternCount) return;
        if (!patternsAllocated_) allocatePatterns();
        const int channels = h.channelCount;
        Reader r(data);
        const int stated = r.u16be();
        // Rows the chunk has no events for are not made: a damaged row count
        // cannot make the tables larger than the file.
        const std::uint64_t storedRows = channels > 0 ? r.remaining() / (static_cast<std::uint64_t>(channels) * kEventBytes) : 0;
        const int rows = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(stated), storedRows));

        const int p = patternCounter_++;
        Pattern& pattern = module_.patterns[static_cast<std::size_t>(p)];
        pattern.rows = rows;
        pattern.trackIndex.resize(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            const int t = p * channels + c;
            pattern.trackIndex[static_cast<std::size_t>(c)] = t;
            module_.tracks[static_cast<std::size_t>(t)] = Track(rows);
        }
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < channels; ++c) {
                const OktEvent e = readEvent(r);
                const bool paired = paired_[static_cast<std::size_t>(c)];
                module_.tracks[static_cast<std::size_t>(p * channels + c)].events[static_cast<std::size_t>(row)] =
                    convertEvent(e, paired, paired && modeOf(e.sample) == kSingleChannelMode);
            }
        ctx_.report.step();
    }

    void sampleBody(std::span<const std::uint8_t> data) {
        if (!sampleLineShown_) ctx_.report.group("Stored samples ", module_.header.sampleCount, true);
        sampleLineShown_ = true;
        const int k = sampleBodyCounter_;
        if (static_cast<std::size_t>(k) >= bodies_.size()) return;
        ++sampleBodyCounter_;
        const int i = bodies_[static_cast<std::size_t>(k)];
        const int mode = modes_[static_cast<std::size_t>(i)];
        ingestFromBytes(ctx_, k, module_.samples[static_cast<std::size_t>(i)], data,
                        {.sevenBit = mode == 0 || mode == 2});
        ctx_.report.step();
    }

    // The mode of a sample the table lists (0 for others: it plays anywhere).
    int modeOf(int sample) const {
        return sample >= 0 && sample < kMaxSamples ? modes_[static_cast<std::size_t>(sample)] : 0;
    }

    LoadContext& ctx_;
    Module& module_;
    Options& opt_;
    int patternCounter_ = 0;
    int sampleBodyCounter_ = 0;
    bool samplesAllocated_ = false;
    bool patternsAllocated_ = false;
    bool sampleLineShown_ = false;
    std::array<int, kMaxSamples> modes_{};
    std::array<bool, 2 * kPositions> paired_{};   // per channel: one of a pair
    std::vector<int> bodies_;   // the instrument of each sample body, in order
};

}  // namespace

int loadOkt(LoadContext& ctx) {
    Reader& file = ctx.file;
    file.seek(0);
    resetHeader(ctx.module.header);
    if (!file.peekIs(kSignature)) return ld::NotThisFormat;
    file.skip(static_cast<std::int64_t>(kSignature.size()));

    OktLoader loader(ctx);
    ChunkReader chunks;
    loader.registerChunks(chunks);
    ctx.options.moduleType = "Oktalyzer";
    ctx.report.header(ctx.options, 0, {}, {});
    chunks.readAll(file);
    chunks.release();
    ctx.report.end();
    return ld::Loaded;
}

}  // namespace trv
