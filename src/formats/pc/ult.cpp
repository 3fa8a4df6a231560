// Ultra Tracker modules, format versions 1 to 4: two effects per event,
// pattern data stored channel by channel with a run-length repeat code.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/saturate.h"
#include "formats/formats.h"
#include "formats/common/command_table.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/pattern_layout.h"
#include "formats/pc/commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kRows = 64;
constexpr int kOrderBytes = 256;
constexpr std::uint8_t kEndOfOrders = 0xFF;
constexpr std::uint8_t kRepeat = 0xFC;
constexpr int kTextLineBytes = 32;
// A tone portamento goes on through this many following events of its
// column that carry no effect.
constexpr int kTonePortaCarry = 32;

struct UltHeader {
    std::string tag;          // "MAS_UTrack_V00"
    int version = 0;          // 1..4, from the digit after the tag
    std::string title;        // 32 bytes
    int textLines = 0;
};

struct UltSampleRecord {
    std::string name;         // 32 bytes
    std::string fileName;     // 12 bytes
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t sizeStart = 0;
    std::uint32_t sizeEnd = 0;
    int volume = 0;
    int flags = 0;            // 4: 16-bit, 8: loop, 16: bidirectional
    int middleCRate = 0;      // version 4 on
    int finetune = 0;
};

// What follows the sample records.
struct UltSongLayout {
    std::vector<std::uint8_t> orders;   // up to the first 0xFF
    int channels = 0;
    int patterns = 0;
};

struct UltEvent {
    int note = 0;
    int sample = 0;
    int effects = 0;          // high nibble first effect, low nibble second
    int param2 = 0;
    int param1 = 0;
};

UltHeader readHeader(Reader& file) {
    UltHeader h;
    file.seek(0);
    const auto tag = file.bytes(14);
    h.tag.assign(tag.begin(), tag.end());
    h.version = file.u8() - '0';
    h.title = file.text(32);
    h.textLines = file.u8();
    return h;
}

UltSampleRecord readSampleRecord(Reader& file, int version) {
    UltSampleRecord r;
    r.name = file.text(32);
    r.fileName = file.text(12);
    r.loopStart = file.u32le();
    r.loopEnd = file.u32le();
    r.sizeStart = file.u32le();
    r.sizeEnd = file.u32le();
    r.volume = file.u8();
    r.flags = file.u8();
    if (version >= 4) r.middleCRate = file.u16le();
    r.finetune = file.u16le();
    return r;
}

UltSongLayout readSongLayout(Reader& file) {
    UltSongLayout s;
    const auto orders = file.bytes(kOrderBytes);
    s.orders.assign(orders.begin(), std::find(orders.begin(), orders.end(), kEndOfOrders));
    s.channels = file.u8() + 1;
    s.patterns = file.u8() + 1;
    return s;
}

// One stored event and how many positions it fills.
int readEvent(Reader& file, UltEvent& e) {
    int count = 1;
    int first = file.u8();
    if (first == kRepeat) {
        count = std::max(1, static_cast<int>(file.u8()));
        first = file.u8();
    }
    e.note = first;
    e.sample = file.u8();
    e.effects = file.u8();
    e.param2 = file.u8();
    e.param1 = file.u8();
    return count;
}

// Effect numbers keep the Protracker numbering except for these.
constexpr CommandTable<16> kCommands{{
    cmd::asIs(fx::Arpeggio),       // 0 arpeggio, or a tone portamento carried on
    cmd::asIs(fx::PortaUp),        // 1 portamento up
    cmd::asIs(fx::PortaDown),      // 2 portamento down
    cmd::asIs(fx::TonePorta),      // 3 tone portamento, carried on by the next 0 commands
    cmd::asIs(fx::Vibrato),        // 4 vibrato
    cmd::dropped(),                // 5: not played
    cmd::dropped(),                // 6: not played
    cmd::asIs(fx::Tremolo),        // 7 tremolo
    cmd::asIs(fx::SetNotePan),     // 8 as stored
    cmd::asIs(fx::SampleOffset),   // 9 sample offset in 1024-byte steps
    cmd::asIs(fx::VolumeSlide),    // A volume slide, in steps of 4, below
    cmd::asIs(fx::SetNotePan),     // B set pan 0..15
    cmd::asIs(fx::SetVolume),      // C set volume
    cmd::asIs(fx::PatternBreak),   // D pattern break
    cmd::asIs(fx::Extended),       // E extended command
    cmd::asIs(fx::SpeedTempo),     // F set speed or tempo
}};
constexpr unsigned kCarriedOn = 0x0, kTonePorta = 0x3, kOffset = 0x9, kVolumeSlide = 0xA, kPan = 0xB;

// Ultra Tracker's volumes run to 255, but its volume slide moves by
// 64ths of the full volume, as in the trackers it took the command from:
// each nibble four times over, held to the 15 a nibble holds.
std::uint8_t slideInVolumeUnits(std::uint8_t param) {
    const auto scaled = [](int nibble) { return std::min(nibble * 4, 0x0F); };
    return static_cast<std::uint8_t>(scaled(param >> 4) << 4 | scaled(param & 0x0F));
}

}  // namespace

Command ultCommand(unsigned stored, std::uint8_t param, int& carry) {
    Command c = translateCommand(kCommands, stored, param);
    switch (stored) {
    case kCarriedOn:
        if (param != 0) carry = 0;
        if (carry != 0) {
            c.effect = fx::TonePorta;
            --carry;
        }
        break;
    case kTonePorta: carry = kTonePortaCarry; break;
    case kOffset: c.param = static_cast<std::uint8_t>(std::min(param * 4, 0xFF)); break;
    case kPan: c.param = static_cast<std::uint8_t>((param & 0x0F) * 16); break;
    case kVolumeSlide: c.param = slideInVolumeUnits(param); break;
    default: break;
    }
    return c;
}

namespace {

Event toEvent(const UltEvent& u, std::array<int, 2>& carry) {
    Event e;
    if (u.note != 0) e.note = noteInRange(u.note + 24);
    e.instrument = static_cast<std::uint8_t>(u.sample);
    const Command first = ultCommand(static_cast<unsigned>(u.effects >> 4), static_cast<std::uint8_t>(u.param1), carry[0]);
    const Command second = ultCommand(static_cast<unsigned>(u.effects & 0x0F), static_cast<std::uint8_t>(u.param2), carry[1]);
    e.effect = first.effect;
    e.param = first.param;
    e.effect2 = second.effect;
    e.param2 = second.param;
    return e;
}

int sampleFlags(int stored) {
    switch (stored) {
    case 4: return smp::Bits16;
    case 8:
    case 24: return smp::Loop;
    case 12:
    case 28: return smp::Loop | smp::Bits16;
    default: return 0;
    }
}

}  // namespace

int loadUlt(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const UltHeader h = readHeader(file);
    if (h.tag != "MAS_UTrack_V00") return ld::NotThisFormat;
    // Versions 1 to 4 exist; the layout of any other is unknown.
    if (h.version < 1 || h.version > 4) return ld::Damaged;

    // Ultra Tracker plays a sample at its own rate at key 48, from the PC
    // trackers' 8363 Hz (version 4's middle-C rates are reckoned from it
    // too); the Amiga's 8287 put every note 16 cents flat.
    opt.c4Rate = kPcC4Rate;
    opt.moduleName = h.title;
    char type[40];
    std::snprintf(type, sizeof type, "Ultra Tracker V%04d", h.version);
    opt.moduleType = type;
    ctx.report.header(opt, 0, {}, {});
    file.skip(static_cast<std::int64_t>(h.textLines) * kTextLineBytes);

    const int sampleCount = file.u8();
    hdr.instrumentCount = hdr.sampleCount = sampleCount;
    module.allocateInstruments();
    ctx.report.group("Instruments    ", sampleCount, false, {2});
    ctx.report.table({2}, {}, {"\n[%2X]", " %-32.32s", " %05x", "%c", "%05x", " %05x", " %c", " V%02x", " F%04x", " %5d"});
    for (int i = 0; i < sampleCount; ++i) {
        const UltSampleRecord r = readSampleRecord(file, h.version);
        Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        Sample& s = module.samples[static_cast<std::size_t>(i)];
        SubInstrument& sub = oneSampleInstrument(ins, i, r.volume);
        s.flags = sampleFlags(r.flags);
        // Sizes and loop points count samples; the Sample counts bytes.
        const int scale = (s.flags & smp::Bits16) ? 2 : 1;
        s.length = saturate(static_cast<std::uint64_t>(r.sizeEnd > r.sizeStart ? r.sizeEnd - r.sizeStart : 0) * scale);
        s.loopStart = saturate(static_cast<std::uint64_t>(r.loopStart) * scale);
        s.loopEnd = saturate(static_cast<std::uint64_t>(r.loopEnd) * scale);
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = r.name.substr(0, 24);
        s.name = cleanedName(ins.name);
        if (h.version >= 4) setMiddleCRate(sub, r.middleCRate);
        if (!s.name.empty() || s.length != 0)
            ctx.report.row({i, s.name, s.length, (s.flags & smp::Bits16) ? '+' : ' ', s.loopStart, s.loopEnd,
                            (s.flags & smp::Loop) ? 'L' : ' ', r.volume, r.finetune, r.middleCRate});
    }
    ctx.report.end();

    const UltSongLayout song = readSongLayout(file);
    // Ultra Tracker has 32 channels at most; more than the player keeps
    // cannot be a module it wrote.
    if (song.channels > kMaxChannels) return ld::Damaged;
    hdr.songLength = static_cast<int>(song.orders.size());
    std::copy(song.orders.begin(), song.orders.end(), module.orders.begin());
    hdr.channelCount = song.channels;
    hdr.patternCount = song.patterns;
    hdr.trackCount = song.channels * song.patterns;
    hdr.initialSpeed = 6;
    hdr.initialTempo = 125;

    for (int c = 0; c < song.channels; ++c) {
        int& pan = module.channels[static_cast<std::size_t>(c)].pan;
        pan = h.version >= 3 ? (file.u8() & 0x0F) * 17 : 255 * (((c + 1) / 2) % 2);
    }

    layOutPatterns(module, kRows);
    const int positions = song.patterns * kRows;
    ctx.report.group("Stored patterns", song.patterns);
    int running = 0;
    for (int c = 0; c < song.channels; ++c) {
        std::array<int, 2> carry{};
        for (int pos = 0; pos < positions;) {
            UltEvent u;
            const int count = std::min(readEvent(file, u), positions - pos);
            for (int k = 0; k < count; ++k, ++pos) {
                module.tracks[static_cast<std::size_t>(trackOf(module, pos / kRows, c))]
                    .events[static_cast<std::size_t>(pos % kRows)] = toEvent(u, carry);
                if (++running % (kRows * song.channels) == 0) ctx.report.step();
            }
        }
    }

    ctx.report.group("Stored samples ", sampleCount, true);
    for (int i = 0; i < sampleCount; ++i) {
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        if (s.length == 0) continue;
        ingestFromFile(ctx, file, i, s);
        ctx.report.step();
    }
    ctx.report.end();

    opt.maxVolume = 256;
    return ld::Loaded;
}

}  // namespace trv
