// OctaMED modules (MMD0 to MMD3). The file is a web of 32-bit offsets from
// its start: a song record, an array of block offsets, an array of
// instrument offsets and an optional expansion record. Every structure is
// checked against the file before it is read: a song, block, play sequence
// or instrument header that does not lie within the file makes the module
// damaged, found before anything is filled in; sample data that runs past
// the end is cut to what the file holds; expansion data (names, finetunes)
// outside the file is left out.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "formats/amiga/commands.h"
#include "formats/amiga/mmd_instruments.h"
#include "formats/amiga/mmd_records.h"
#include "formats/amiga/mmd_song_order.h"
#include "formats/common/file_range.h"
#include "formats/common/protracker_commands.h"
#include "formats/formats.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

using namespace mmd;

constexpr int kMaxRows = 256;                       // a Pattern holds at most 256 rows
// Blocks may share their data, so the file size alone does not bound the
// track table: a song larger than this is not one OctaMED wrote.
constexpr std::uint64_t kMaxEventCells = std::uint64_t{1} << 23;
constexpr int kNoteOffset = 36;
constexpr unsigned kSetVolume = 0x0C;

// What the loader found while checking the file, before it fills the Module.
struct Layout {
    int version = 0;
    FileHeader header;
    SongRecord song;
    std::optional<Expansion> expansion;
    std::vector<BlockHeader> blocks;
    std::vector<std::uint8_t> orders;
    int restartPosition = 0;
    std::vector<InstrumentPlan> instruments;       // one per slot, type unknown for empty ones
    int channelCount = 1;
    int sampleCount = 0;
};

// The stored tracks and lines of every block, checked against the file.
bool readBlocks(Reader& file, Layout& l) {
    std::uint64_t cells = 0;
    int channels = 0;
    for (int b = 0; b < l.song.blockCount; ++b) {
        const auto offset = readOffset(file, std::uint64_t{l.header.blockArrayOffset} + 4 * static_cast<std::uint64_t>(b));
        if (!offset) return false;
        const auto block = readBlockHeader(file, *offset, l.version);
        if (!block || block->tracks > kMaxChannels) return false;
        const std::uint64_t rows = static_cast<std::uint64_t>(block->lines) + 1;
        if (!fits(file, block->eventsOffset, rows * static_cast<std::uint64_t>(block->tracks) * block->eventBytes))
            return false;
        channels = std::max(channels, block->tracks);
        cells += std::min<std::uint64_t>(rows, kMaxRows);
        l.blocks.push_back(*block);
    }
    l.channelCount = std::max(1, channels);
    return cells * static_cast<std::uint64_t>(l.channelCount) <= kMaxEventCells;
}

bool readOrders(Reader& file, Layout& l) {
    if (l.version <= 1) {
        const int length = std::min(l.song.songLength, kPlaySequenceBytes);
        l.orders.assign(l.song.playSequence.begin(), l.song.playSequence.begin() + length);
        return true;
    }
    // The sections' play sequences one after the other, as far as the order list holds them.
    const auto song = readSectionedSong(file, l.song, kOrderListLength);
    if (!song) return false;
    l.orders = song->orders;
    l.restartPosition = song->restartPosition;
    return true;
}

// Reads and checks every structure; false when one lies outside the file.
bool readLayout(Reader& file, Layout& l) {
    const auto header = readFileHeader(file);
    if (!header) return false;
    l.header = *header;
    const auto song = readSongRecord(file, header->songOffset);
    if (!song) return false;
    l.song = *song;
    if (header->expansionOffset != 0) l.expansion = readExpansion(file, header->expansionOffset);
    if (!readOrders(file, l) || !readBlocks(file, l)) return false;
    // Events name instruments in 6 bits and the song record holds settings
    // for 63 slots: a larger count names slots that cannot exist.
    const int count = std::min(l.song.instrumentCount, kInstrumentSlots);
    for (int i = 0; i < count; ++i) {
        const auto plan = planInstrument(file, l.header.instrumentArrayOffset, i);
        if (!plan) return false;
        l.sampleCount += plan->sampleCount();
        l.instruments.push_back(*plan);
    }
    return true;
}

// OctaMED's commands up to 0x0F mostly keep Protracker's numbers; 04 is
// its older vibrato, faster and deeper than Protracker's, 08 and 0E are
// its own, and 0F, the tempo, has special values (below). Those from 0x10
// on are its own: the ones that do what a player effect does are
// translated (2E, the track's pan, below), the others (MIDI messages and
// presets 10 and 1C, sample reversal 20, echo and the rest) have no effect
// here. The once-per-line slides 11, 12, 1A and 1B and the line counts of
// 16, 18 and 1E take their amount in a whole byte where Protracker's
// extended commands have a nibble: larger amounts are held at 15.
constexpr unsigned kTableSize = 0x20;
constexpr CommandTable<kTableSize> kCommands = [] {
    CommandTable<kTableSize> t{};
    for (std::size_t i = 0; i < kProtrackerCommands.size(); ++i) t[i] = kProtrackerCommands[i];
    t[0x04] = cmd::asIs(fx::DoubleVibrato);                 // 04 vibrato, twice as fast and deep as 14
    t[0x05] = cmd::nibblesSwapped(fx::TonePortaVolSlide);   // 05 slide + volume slide, amounts the other way round
    t[0x08] = cmd::dropped();                               // 08 hold and decay (not Protracker's panning)
    t[0x09] = cmd::asIs(fx::SpeedTempo);                    // 09 secondary tempo: the speed
    t[0x0D] = cmd::asIs(fx::VolumeSlide);                   // 0D volume slide
    t[0x0E] = cmd::dropped();  // 0E synth jump: Protracker's extended commands are 11 to 1F here
    t[0x11] = cmd::subCommand(fx::Extended, fx::ext::FinePortaUp);      // 11 slide up once
    t[0x12] = cmd::subCommand(fx::Extended, fx::ext::FinePortaDown);    // 12 slide down once
    t[0x14] = cmd::asIs(fx::Vibrato);                                   // 14 Protracker's vibrato
    t[0x16] = cmd::subCommand(fx::Extended, fx::ext::PatternLoop);      // 16 loop: 00 sets the start, xx repeats
    t[0x18] = cmd::subCommand(fx::Extended, fx::ext::NoteCut);          // 18 stop the note on tick xx
    t[0x19] = cmd::asIs(fx::SampleOffset);                              // 19 start the sample at xx * 256
    t[0x1A] = cmd::subCommand(fx::Extended, fx::ext::FineVolumeUp);     // 1A volume up once
    t[0x1B] = cmd::subCommand(fx::Extended, fx::ext::FineVolumeDown);   // 1B volume down once
    t[0x1E] = cmd::subCommand(fx::Extended, fx::ext::PatternDelay);     // 1E play the line xx more times
    return t;
}();
constexpr unsigned kTempo = 0x0F;
constexpr unsigned kFinetune = 0x15;      // signed, -8..7 eighths of a semitone
constexpr unsigned kNextBlock = 0x1D;     // the next block, from line xx (hexadecimal)
constexpr unsigned kDelayRetrigger = 0x1F;   // x: delay the note x ticks; else y: retrigger every y ticks
constexpr unsigned kTrackPan = 0x2E;         // signed: -16 left .. 16 right

// The player reads a pattern break's line as two decimal digits, as
// Protracker writes it; 1D counts its line in binary. Lines up to 165 have
// such digits (the tens digit may go up to 15).
std::uint8_t breakLine(int line) {
    const int tens = std::min(line / 10, 15);
    const int units = std::min(line - 10 * tens, 15);
    return static_cast<std::uint8_t>(tens << 4 | units);
}

// F01-FF0 set the tempo; FF1 and above are commands of their own, timed
// in parts of a line: a retrigger or delay of that many ticks.
Command specialTempoCommand(std::uint8_t param, int ticksPerLine) {
    const int line = std::max(1, ticksPerLine);
    const auto ticks = [](int t) { return static_cast<std::uint8_t>(std::clamp(t, 1, 15)); };
    const auto extended = [](int sub, std::uint8_t y) {
        return Command{fx::Extended, static_cast<std::uint8_t>(sub << 4 | y)};
    };
    switch (param) {
    case 0xF1: return extended(fx::ext::Retrigger, ticks((line + 1) / 2));  // the note twice: again half-way
    case 0xF2: return extended(fx::ext::NoteDelay, ticks(line / 2));        // the note half a line late
    case 0xF3: return extended(fx::ext::Retrigger, ticks((line + 2) / 3));  // the note three times
    case 0xF4: return extended(fx::ext::NoteDelay, ticks(line / 3));        // a third of a line late
    case 0xF5: return extended(fx::ext::NoteDelay, ticks(2 * line / 3));    // two thirds late
    case 0xFD: return {fx::TonePorta, 0xFF};                                // the new pitch, not the note again
    case 0xFE: return {fx::PositionJump, 0};                                // stop the song: it ends where it began
    case 0xFF: return extended(fx::ext::NoteCut, 0);                        // stop the note
    default: return {};  // the Amiga filter (FF8, FF9), MIDI pedal and the unused values
    }
}

}  // namespace

Command mmdCommand(unsigned stored, std::uint8_t param, int ticksPerLine) {
    if (stored == kFinetune) {
        const int f = std::clamp<int>(static_cast<std::int8_t>(param), -8, 7);
        return {fx::SetFinetune, static_cast<std::uint8_t>(128 + 16 * f)};
    }
    if (stored == kNextBlock) return {fx::PatternBreak, breakLine(param)};
    if (stored == kDelayRetrigger) {
        if (param >> 4) return {fx::Extended, static_cast<std::uint8_t>(fx::ext::NoteDelay << 4 | param >> 4)};
        if (param & 0x0F) return {fx::Extended, static_cast<std::uint8_t>(fx::ext::Retrigger << 4 | (param & 0x0F))};
        return {};
    }
    if (stored == kTrackPan) {
        const int pan = static_cast<std::int8_t>(param);
        if (pan < -16 || pan > 16) return {};
        return {fx::SetChannelPan, static_cast<std::uint8_t>(std::min((pan + 16) * 8, 255))};
    }
    const bool byteAmount = stored >= 0x10 && stored < kTableSize && kCommands[stored].rule == ParamRule::SubCommand;
    const Command c = translateCommand(kCommands, stored, byteAmount ? std::min<std::uint8_t>(param, 0x0F) : param);
    if (stored != kTempo) return c;
    if (param == 0x00) return {fx::PatternBreak, 0};                   // F00: next block
    if (param >= 0x0B && param <= 0x20) return {fx::SpeedTempo, 0x21};   // the slowest tempo
    if (param > 0xF0) return specialTempoCommand(param, ticksPerLine);
    return c;
}

namespace {

// A stored note moved into the Module's range. Notes that land outside
// 1..96 would read as key off, cut or fade: they are no note.
std::uint8_t noteOf(int stored, int transpose) {
    if (stored == 0) return note::None;
    const int n = static_cast<std::uint8_t>(stored + kNoteOffset + transpose);
    return n >= 1 && n <= note::Last ? static_cast<std::uint8_t>(n) : note::None;
}

// A volume written in decimal digits (0x64 for 64) as a number.
std::uint8_t decimalVolume(std::uint8_t p) { return static_cast<std::uint8_t>(10 * (p >> 4) + (p & 0x0F)); }

Event decodeEvent(const std::uint8_t* b, int version, const SongRecord& song) {
    Event e;
    unsigned stored = 0;
    std::uint8_t param = 0;
    if (version == 0) {
        e.note = noteOf(b[0] & 0x3F, 0);
        e.instrument = static_cast<std::uint8_t>(((b[0] & 0x80) >> 3) | ((b[0] & 0x40) >> 1) | (b[1] >> 4));
        stored = b[1] & 0x0F;
        param = b[2];
    } else {
        e.note = noteOf(b[0] & 0x7F, song.transpose);
        e.instrument = b[1] & 0x3F;
        stored = b[2];
        param = b[3];
    }
    if (stored == kSetVolume && !song.hexVolumes()) param = decimalVolume(param);
    const Command command = mmdCommand(stored, param, song.ticksPerLine);
    e.effect = command.effect;
    e.param = command.param;
    return e;
}

void fillPatterns(Reader& file, const Layout& l, Module& module, LoadReport& report) {
    const int channels = module.header.channelCount;
    module.allocatePatterns();
    report.group("Stored patterns", module.header.patternCount);
    for (int b = 0; b < module.header.patternCount; ++b) {
        const BlockHeader& block = l.blocks[static_cast<std::size_t>(b)];
        // Lines beyond a Pattern's 256 rows are not played.
        const int rows = std::min(block.lines + 1, kMaxRows);
        Pattern& p = module.patterns[static_cast<std::size_t>(b)];
        p.rows = rows;
        p.trackIndex.resize(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            const int t = b * channels + c;
            p.trackIndex[static_cast<std::size_t>(c)] = t;
            module.tracks[static_cast<std::size_t>(t)] = Track(rows);
        }
        const auto bytes = file.span(block.eventsOffset, static_cast<std::uint64_t>(rows) * block.tracks * block.eventBytes);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < block.tracks; ++c) {
                const std::size_t at = (static_cast<std::size_t>(r) * block.tracks + c) * block.eventBytes;
                module.tracks[static_cast<std::size_t>(b * channels + c)].events[static_cast<std::size_t>(r)] =
                    decodeEvent(bytes.data() + at, l.version, l.song);
            }
        report.step();
    }
    report.end();
}

void setHeaderValues(const Layout& l, Module& module, Options& opt) {
    ModuleHeader& h = module.header;
    const SongRecord& s = l.song;
    // OctaMED plays its notes on the Amiga's periods: C-2, period 428,
    // sounds at 8287 Hz on a PAL machine. The PC trackers' 8363 put every
    // note 19 cents sharp.
    opt.c4Rate = kAmigaC4Rate;
    if (!s.compatibleSlides()) opt.flags |= flags::SlidesOnFirstTick;
    if (!s.bpmMode()) opt.flags |= flags::TickScaling;
    h.initialSpeed = s.ticksPerLine;
    h.initialTempo = s.bpmMode() ? s.defaultTempo * s.beatLength() / 4 : s.defaultTempo;
    if (!s.bpmMode() && h.initialTempo <= 10) h.initialTempo = h.initialTempo * 33 / 6;
    h.patternCount = s.blockCount;
    h.instrumentCount = static_cast<int>(l.instruments.size());
    h.sampleCount = l.sampleCount;
    h.restartPosition = l.restartPosition;
    h.songLength = static_cast<int>(l.orders.size());
    std::copy(l.orders.begin(), l.orders.end(), module.orders.begin());
    h.channelCount = l.channelCount;
    h.trackCount = h.patternCount * h.channelCount;
}

void setModuleTexts(Reader& file, const Layout& l, Options& opt) {
    if (l.expansion && l.expansion->songNameOffset != 0 && fits(file, l.expansion->songNameOffset, 1)) {
        file.seek(l.expansion->songNameOffset);
        opt.moduleName = file.text(64);
    }
    char type[16];
    std::snprintf(type, sizeof type, "MMD%c (MED)", '0' + l.version);
    opt.moduleType = type;
}

// Versions 0 and 1 keep 16 channel volumes in the song record; versions 2
// and 3 a table of one volume per track. Channels past them play at full
// volume.
void setChannels(Reader& file, const Layout& l, Module& module) {
    const SongRecord& s = l.song;
    for (int k = 0; k < module.header.channelCount; ++k) {
        ChannelDefaults& c = module.channels[static_cast<std::size_t>(k)];
        int volume = 64;
        if (l.version <= 1 && k < kChannelVolumes) {
            volume = s.channelVolumes[static_cast<std::size_t>(k)];
        } else if (l.version >= 2 && s.trackVolumesOffset != 0 && k < s.trackVolumeCount &&
                   fits(file, std::uint64_t{s.trackVolumesOffset} + static_cast<std::uint64_t>(k), 1)) {
            volume = std::min<int>(file.at(std::uint64_t{s.trackVolumesOffset} + static_cast<std::uint64_t>(k)), 64);
        }
        c.volume = volume;
        c.pan = 255 * (((k + 1) / 2) % 2);
    }
}

void reportSong(const SongRecord& s, LoadReport& report) {
    if (s.bpmMode()) report.text({1}, "BPM mode       : on (length = %d)\n", s.beatLength());
    else report.text({1}, "BPM mode       : off\n");
    if (s.transpose != 0) report.text({1}, "Song transpose : %d semitones\n", s.transpose);
}

}  // namespace

int loadMmd(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    FileHeader id;
    for (std::size_t i = 0; i < id.id.size(); ++i) id.id[i] = static_cast<char>(file.at(i));
    if (!fits(file, 0, id.id.size()) || id.version() < 0) return ld::NotThisFormat;

    resetHeader(module.header);
    Layout layout;
    layout.version = id.version();
    if (!readLayout(file, layout)) return ld::Damaged;

    setHeaderValues(layout, module, opt);
    setModuleTexts(file, layout, opt);
    ctx.report.header(opt, module.header.songLength, {}, {});
    reportSong(layout.song, ctx.report);
    fillPatterns(file, layout, module, ctx.report);

    module.allocateInstruments();
    InstrumentLoader instruments(ctx, layout.version, layout.song, layout.expansion);
    instruments.loadAll(layout.instruments);
    setChannels(file, layout, module);
    return ld::Loaded;
}

}  // namespace trv
