// Farandole Composer modules: 16 channels, patterns of any length, up to 64
// samples named by a presence map. A Farandole tempo value v plays at
// tempo 480 / v.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "formats/formats.h"
#include "formats/common/command_table.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/note_byte.h"
#include "formats/common/pattern_layout.h"
#include "formats/common/tracker_commands.h"
#include "formats/pc/commands.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

constexpr int kChannels = 16;
constexpr int kPatternSlots = 256;
constexpr int kEventBytes = 4;
constexpr int kPatternPrefix = 2;      // break position and one more byte
constexpr int kSampleSlots = 64;
constexpr int kFarTempoUnits = 480;
constexpr int kMaxVolume = 255;

struct FarHeader {
    std::string signature;             // "FAR" and 0xFE
    std::string songName;              // 40 bytes
    int headerLength = 0;              // song text and order block included: where the patterns start
    int version = 0;                   // high nibble major, low nibble minor
    int defaultTempo = 0;
    int textLength = 0;
};

struct FarOrderBlock {
    std::array<std::uint8_t, kPatternSlots> orders{};
    int songLength = 0;
    int loopPosition = 0;
    std::array<int, kPatternSlots> patternSizes{};   // bytes, prefix included
};

struct FarSampleHeader {
    std::string name;                  // 32 bytes
    int length = 0;                    // low 16 bits of the stored field
    int finetune = 0;
    int volume = 0;
    int loopStart = 0;
    int loopEnd = 0;
    int type = 0;                      // bit 0: 16-bit
    int loopMode = 0;                  // non-zero: looped
};

FarHeader readHeader(Reader& file) {
    FarHeader h;
    file.seek(0);
    const auto sig = file.bytes(4);
    h.signature.assign(sig.begin(), sig.end());
    h.songName = file.text(40);
    file.skip(3);                      // end-of-text marks
    h.headerLength = file.u16le();
    h.version = file.u8();
    file.skip(25);                     // channel switches, editor state
    h.defaultTempo = file.u8();
    file.skip(20);                     // default pans, editor state
    h.textLength = file.u16le();
    return h;
}

FarOrderBlock readOrderBlock(Reader& file) {
    FarOrderBlock b;
    file.read(b.orders.data(), b.orders.size());
    file.skip(1);                      // pattern count, not trusted
    b.songLength = file.u8();
    b.loopPosition = file.u8();
    for (int& size : b.patternSizes) size = file.u16le();
    return b;
}

FarSampleHeader readSampleHeader(Reader& file) {
    FarSampleHeader s;
    s.name = file.text(32);
    s.length = static_cast<int>(file.u32le() & 0xFFFF);
    s.finetune = file.u8();
    s.volume = file.u8();
    s.loopStart = static_cast<int>(file.u32le() & 0xFFFF);
    s.loopEnd = static_cast<int>(file.u32le() & 0xFFFF);
    s.type = file.u8();
    s.loopMode = file.u8();
    return s;
}

// A tempo value as a tempo: 480 / value, kept within the tempos the player
// takes (above 32, since a smaller set-speed parameter is a speed, and
// below 256, since it must fit the parameter byte). 0 has no tempo.
int tempoOf(int value) { return value == 0 ? 0 : std::clamp(kFarTempoUnits / value, 33, 255); }

// Effect high nibble to internal code; the low nibble x is the value.
constexpr CommandTable<16> kCommands{{
    cmd::dropped(),                        // 0 none
    cmd::asIs(fx::PortaUp),                // 1 portamento up
    cmd::asIs(fx::PortaDown),              // 2 portamento down
    cmd::asIs(fx::TonePorta),              // 3 tone portamento
    cmd::dropped(),                        // 4 retrigger: not played
    cmd::dropped(),                        // 5 set vibrato depth, for the next vibrato
    cmd::nibblesSwapped(fx::Vibrato),      // 6 vibrato at speed x, with the depth last set
    cmd::asIs(fx::VolumeSlide),            // 7 volume slide up, below
    cmd::asIs(fx::VolumeSlide),            // 8 volume slide down, below
    cmd::dropped(),                        // 9 sustained vibrato: not played
    cmd::dropped(),                        // 10 slide to volume: not played
    cmd::dropped(),                        // 11 balance: not played
    cmd::subCommand(fx::Extended, 0x0),    // 12 note offset
    cmd::dropped(),                        // 13 fine tempo down: not played
    cmd::dropped(),                        // 14 fine tempo up: not played
    cmd::asIs(fx::SpeedTempo),             // 15 tempo, 480 / x
}};
constexpr unsigned kSetVibratoDepth = 5, kVibrato = 6, kVolumeUp = 7, kVolumeDown = 8, kTempo = 15;

// Farandole slides its volume by x/64 of the full volume a tick, a whole
// step of the volume column every few ticks. The player slides by a
// nibble of its 0..255 volume a tick: twice x comes near, held to 15.
std::uint8_t slideStep(std::uint8_t x) { return static_cast<std::uint8_t>(std::min(2 * x, 0x0F)); }

}  // namespace

Command farCommand(unsigned stored, std::uint8_t x, int& vibratoDepth) {
    Command c = translateCommand(kCommands, stored, x);
    if (stored == kSetVibratoDepth) vibratoDepth = x;
    if (stored == kVibrato) c.param = static_cast<std::uint8_t>(c.param + vibratoDepth);
    if (stored == kVolumeUp) c.param = static_cast<std::uint8_t>(slideStep(x) << 4);
    if (stored == kVolumeDown) c.param = slideStep(x);
    if (stored == kTempo) {
        const int tempo = tempoOf(x);
        c = tempo == 0 ? Command{} : Command{fx::SpeedTempo, static_cast<std::uint8_t>(tempo)};
    }
    return c;
}

namespace {

// The volume column shows one digit, 0..F, stored one higher: 1..16 give
// volumes 0..240 in steps of 16, and 16, the loudest, carries into the
// high nibble. Other values are read with their nibbles swapped; a
// swapped value below 16 would wrap, and gives no volume (-1).
int volumeOf(std::uint8_t stored) {
    constexpr int kLoudest = 16;
    if (stored == kLoudest) return (kLoudest - 1) * 16;
    const int swapped = ((stored & 0x0F) << 4) | (stored >> 4);
    return swapped > 16 ? swapped - 16 : -1;
}

Event decodeEvent(const std::uint8_t* b, int& vibratoDepth) {
    Event e;
    if (b[0] != 0) e.note = noteInRange(b[0] + 36);
    if (b[0] != 0 || b[1] != 0) e.instrument = static_cast<std::uint8_t>(b[1] + 1);
    if (const int v = volumeOf(b[2]); v >= 0) e.volume = static_cast<std::uint8_t>(v);
    const Command c = farCommand(b[3] >> 4, b[3] & 0x0F, vibratoDepth);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

void readPattern(Reader& file, Module& module, int k, int size, int& vibratoDepth) {
    const std::uint64_t start = file.tell();
    const int rows = (size - kPatternPrefix) / (kChannels * kEventBytes);
    Pattern& p = module.patterns[static_cast<std::size_t>(k)];
    p.rows = rows;
    p.trackIndex.resize(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        const int t = trackOf(module, k, c);
        p.trackIndex[static_cast<std::size_t>(c)] = t;
        module.tracks[static_cast<std::size_t>(t)] = Track(rows);
    }
    file.skip(kPatternPrefix);
    const auto bytes = file.bytes(static_cast<std::size_t>(rows) * kChannels * kEventBytes);
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < kChannels; ++c)
            module.tracks[static_cast<std::size_t>(trackOf(module, k, c))].events[static_cast<std::size_t>(row)] =
                decodeEvent(&bytes[static_cast<std::size_t>((row * kChannels + c) * kEventBytes)], vibratoDepth);
    // Whatever the size holds beyond whole rows belongs to this pattern too.
    file.seek(start + static_cast<std::uint64_t>(size));
}

}  // namespace

int loadFar(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const FarHeader h = readHeader(file);
    if (h.signature != std::string("FAR\xFE", 4)) return ld::NotThisFormat;
    file.skip(h.textLength);
    const FarOrderBlock block = readOrderBlock(file);
    // The patterns start where the header's length says; a length short
    // of the order block cannot be one, and the patterns follow it.
    if (static_cast<std::uint64_t>(h.headerLength) > file.tell()) file.seek(static_cast<std::uint64_t>(h.headerLength));

    hdr.channelCount = kChannels;
    hdr.songLength = block.songLength;
    hdr.initialSpeed = 6;
    // A default tempo of 0 has no meaning: the song starts at the usual 125.
    hdr.initialTempo = h.defaultTempo != 0 ? tempoOf(h.defaultTempo) : 125;
    std::copy_n(block.orders.begin(), hdr.songLength, module.orders.begin());
    const auto lastUsed = std::find_if(block.patternSizes.rbegin(), block.patternSizes.rend(), [](int s) { return s != 0; });
    hdr.patternCount = static_cast<int>(block.patternSizes.rend() - lastUsed);
    hdr.trackCount = kChannels * hdr.patternCount;

    // Farandole Composer plays a sample at its own rate at key 48, from the
    // PC trackers' 8363 Hz; the Amiga's 8287 put every note 16 cents flat.
    opt.c4Rate = kPcC4Rate;
    opt.moduleName = h.songName;
    char type[40];
    std::snprintf(type, sizeof type, "Farandole Composer %d.%d", h.version >> 4, h.version & 0x0F);
    opt.moduleType = type;
    ctx.report.header(opt, hdr.songLength, {}, {});
    ctx.report.text({1}, "Comment bytes  : %d\n", h.textLength);

    module.allocatePatterns();
    int vibratoDepth = 0;   // the set-depth command holds across patterns
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        const int size = block.patternSizes[static_cast<std::size_t>(k)];
        if (size == 0) {
            module.patterns[static_cast<std::size_t>(k)].rows = 0;
            continue;
        }
        readPattern(file, module, k, size, vibratoDepth);
        ctx.report.step();
    }

    std::array<std::uint8_t, kSampleSlots / 8> map{};
    file.read(map.data(), map.size());
    const auto present = [&](int slot) { return (map[static_cast<std::size_t>(slot / 8)] >> (slot % 8)) & 1; };
    // Events name samples by their slot in the map, so the slots keep their
    // numbers and the ones left out stay empty.
    int slots = 0;
    for (int slot = 0; slot < kSampleSlots; ++slot)
        if (present(slot)) slots = slot + 1;
    hdr.instrumentCount = hdr.sampleCount = slots;
    module.allocateInstruments();

    ctx.report.group("Instruments    ", slots, true);
    ctx.report.table({2}, {}, {"\n[%2X]", " %-32.32s", " %04x", " %04x", " %04x", " %c", " V%02x", " "});
    for (int i = 0; i < slots; ++i) {
        if (!present(i)) continue;
        const FarSampleHeader r = readSampleHeader(file);
        Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        Sample& s = module.samples[static_cast<std::size_t>(i)];
        oneSampleInstrument(ins, i, kMaxVolume);
        s.length = r.length;
        s.loopStart = r.loopStart;
        s.loopEnd = r.loopEnd;
        s.flags = (r.type != 0 ? smp::Bits16 : 0) | (r.loopMode != 0 ? smp::Loop : 0);
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = r.name.substr(0, 24);
        s.name = cleanedName(ins.name);
        if (!s.name.empty() || s.length != 0)
            ctx.report.row({i, cleanedName(r.name), s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' ',
                            r.volume});
        ingestFromFile(ctx, file, i, s);
        ctx.report.step();
    }
    ctx.report.end();

    opt.maxVolume = kMaxVolume;
    return ld::Loaded;
}

}  // namespace trv
