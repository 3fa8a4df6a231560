// Composer 669 and Extended 669 modules: 8 channels, 64-row patterns whose
// speed and break row are kept in header lists, unsigned 8-bit samples.
// Pitch is linear and slides move the playing rate in hertz. The
// per-pattern speed and break row become second effects on the pattern's
// first row (channel 0) and break row (channel 1).
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/saturate.h"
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
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kChannels = 8;
constexpr int kRows = 64;
constexpr int kListBytes = 128;
constexpr int kMessageLines = 3;
constexpr int kMessageWidth = 36;
constexpr std::uint32_t kNoLoop = 0xFFFFF;
// Composer 669 ticks about 31.2 times a second: tempo 78, not 80.
constexpr int kTempo = 78;
// Samples this short are described but not played.
constexpr int kShortestPlayed = 3;

struct Header669 {
    std::string tag;                                  // "if" or "JN"
    std::array<std::string, kMessageLines> message;
    int sampleCount = 0;
    int patternCount = 0;
    int loopOrder = 0;                                // not used
    std::array<std::uint8_t, kListBytes> orders{};    // the last one is 0xFF
    std::array<std::uint8_t, kListBytes> speeds{};    // per pattern
    std::array<std::uint8_t, kListBytes> breakRows{}; // per pattern
};

struct SampleRecord669 {
    std::string fileName;                             // 13 bytes
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;                        // 0xFFFFF or more: no loop
};

Header669 readHeader(Reader& file) {
    Header669 h;
    file.seek(0);
    const auto tag = file.bytes(2);
    h.tag.assign(tag.begin(), tag.end());
    for (auto& line : h.message) line = file.text(kMessageWidth);
    h.sampleCount = file.u8();
    h.patternCount = file.u8();
    h.loopOrder = file.u8();
    file.read(h.orders.data(), h.orders.size());
    file.read(h.speeds.data(), h.speeds.size());
    file.read(h.breakRows.data(), h.breakRows.size());
    return h;
}

SampleRecord669 readSampleRecord(Reader& file) {
    SampleRecord669 r;
    r.fileName = file.text(13);
    r.length = file.u32le();
    r.loopStart = file.u32le();
    r.loopEnd = file.u32le();
    return r;
}

bool is669(const Header669& h) { return (h.tag == "if" || h.tag == "JN") && h.orders.back() == 0xFF; }

// Command (high nibble of the third byte) to an internal code; the low
// nibble is the value. Unused numbers get a code the player has no action for.
// The slides are in steps of 40 Hz a tick (flags::HertzSlides).
constexpr std::uint8_t kNoEffect = 0xFF;

constexpr CommandTable<16> kCommands{{
    cmd::doubled(fx::PortaUp),          // 0 portamento up: value x 80 Hz a tick
    cmd::doubled(fx::PortaDown),        // 1 portamento down: value x 80 Hz a tick
    // Composer 669 moves a tone portamento at half the rate of a portamento.
    cmd::asIs(fx::TonePorta),           // 2 tone portamento: value x 40 Hz a tick
    // A detune too slight to hear; as a finetune command it would set the
    // note 5/8 semitone flat for the rest of its length.
    cmd::fixed(kNoEffect, 0),           // 3 frequency adjust
    cmd::subCommand(fx::Vibrato, 8),    // 4 vibrato: speed 8, depth = value
    cmd::asIs(fx::SpeedTempo),          // 5 set speed
    cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0),
    cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0),
    cmd::fixed(kNoEffect, 0), cmd::fixed(kNoEffect, 0),
}};

}  // namespace

Command command669(unsigned stored, std::uint8_t value) { return translateCommand(kCommands, stored, value); }

namespace {

// Composer 669 keeps a slide, tone portamento or vibrato running on the
// rows after the one that gave it, until the channel gets a new note or
// another command, or the pattern ends; a volume-only event does not stop
// it. The player runs an effect for its own row only, so the loader writes
// the running command into the rows that continue it.
bool keepsRunning(const Command& c) {
    return c.effect == fx::PortaUp || c.effect == fx::PortaDown || c.effect == fx::TonePorta ||
           c.effect == fx::Vibrato;
}

// Fills the stored fields of an Event, leaving the second effect alone;
// `running` is the channel's continuing command, updated here.
void decodeEvent(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, Event& e, Command& running) {
    if (b0 < 0xFE) {
        e.note = noteInRange((b0 >> 2) + 25);
        e.instrument = static_cast<std::uint8_t>((b0 & 3) * 16 + (b1 >> 4) + 1);
        running = {};
    }
    if (b0 != 0xFF) e.volume = static_cast<std::uint8_t>((b1 & 0x0F) * 4 + 1);
    if (b2 != 0xFF) {
        const Command c = command669(b2 >> 4, b2 & 0x0F);
        running = keepsRunning(c) ? c : Command{};
        e.effect = c.effect;
        e.param = c.param;
    } else if (running.effect != 0) {
        e.effect = running.effect;
        e.param = running.param;
    }
}

Event& eventAt(Module& module, int pattern, int channel, int row) {
    return module.tracks[static_cast<std::size_t>(trackOf(module, pattern, channel))]
        .events[static_cast<std::size_t>(row)];
}

void readPattern(Reader& file, Module& module, const Header669& h, int k) {
    eventAt(module, k, 0, 0).effect2 = fx::SpeedTempo;
    eventAt(module, k, 0, 0).param2 = h.speeds[static_cast<std::size_t>(k)];
    // A break row past the pattern's last row would end nothing.
    const int breakRow = h.breakRows[static_cast<std::size_t>(k)];
    if (breakRow < kRows) eventAt(module, k, 1, breakRow).effect2 = fx::PatternBreak;
    const auto bytes = file.bytes(static_cast<std::size_t>(kRows) * kChannels * 3);
    std::array<Command, kChannels> running{};   // nothing runs into a new pattern
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kChannels; ++c) {
            const auto at = static_cast<std::size_t>((row * kChannels + c) * 3);
            decodeEvent(bytes[at], bytes[at + 1], bytes[at + 2], eventAt(module, k, c, row),
                        running[static_cast<std::size_t>(c)]);
        }
}

}  // namespace

int load669(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& module = ctx.module;
    Options& opt = ctx.options;
    auto& hdr = module.header;

    resetHeader(hdr);
    const Header669 h = readHeader(file);
    if (!is669(h)) return ld::NotThisFormat;

    hdr.channelCount = kChannels;
    hdr.instrumentCount = hdr.sampleCount = h.sampleCount;
    // The speed and break lists hold 128 patterns.
    hdr.patternCount = std::min(h.patternCount, kListBytes);
    hdr.trackCount = hdr.patternCount * kChannels;
    hdr.initialSpeed = 6;
    hdr.initialTempo = kTempo;
    hdr.flags |= hdr::LinearPeriods;
    // The tracker plays a sample at its own rate at key 48: that rate is the
    // PC trackers' 8363 Hz, not the Amiga's 8287.
    opt.c4Rate = kPcC4Rate;
    opt.flags |= flags::HertzSlides;

    const auto firstUnplayable =
        std::find_if(h.orders.begin(), h.orders.end(), [&](std::uint8_t o) { return o > hdr.patternCount; });
    hdr.songLength = static_cast<int>(firstUnplayable - h.orders.begin());
    std::copy(h.orders.begin(), firstUnplayable, module.orders.begin());

    opt.moduleType = h.tag == "if" ? "669" : "Extended 669 (UNIS)";
    ctx.report.header(opt, hdr.songLength, {}, {});
    for (const auto& line : h.message) ctx.report.text({1}, "| %-36.36s\n", cleanedName(line).c_str());
    ctx.report.text({1}, "Instruments    : %d\n", hdr.instrumentCount);
    ctx.report.table({2}, "     Instrument     Len  LBeg LEnd L\n", {"[%2X]", " %-14.14s", " %04x", " %04x", " %04x", " %c", "\n"});

    module.allocateInstruments();
    for (int i = 0; i < h.sampleCount; ++i) {
        const SampleRecord669 r = readSampleRecord(file);
        Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
        Sample& s = module.samples[static_cast<std::size_t>(i)];
        oneSampleInstrument(ins, i, 64);
        s.length = saturate(r.length);
        s.loopStart = saturate(r.loopStart);
        s.loopEnd = r.loopEnd >= kNoLoop ? 0 : saturate(r.loopEnd);
        s.flags = s.loopEnd != 0 ? smp::Loop : 0;
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        ins.name = cleanedName(r.fileName);
        s.name = ins.name;
        if (!s.name.empty() || s.length > 2)
            ctx.report.row({i, s.name, s.length, s.loopStart, s.loopEnd, (s.flags & smp::Loop) ? 'L' : ' '});
    }

    layOutPatterns(module, kRows);
    ctx.report.group("Stored patterns", hdr.patternCount);
    for (int k = 0; k < hdr.patternCount; ++k) {
        readPattern(file, module, h, k);
        ctx.report.step();
    }

    ctx.report.group("Stored samples ", hdr.sampleCount, true);
    for (int i = 0; i < h.sampleCount; ++i) {
        const Sample& s = module.samples[static_cast<std::size_t>(i)];
        if (s.length < kShortestPlayed) {
            // Not played, but its bytes are there: the next sample starts after them.
            file.skip(s.length);
            continue;
        }
        ingestFromFile(ctx, file, i, s, {.unsignedValues = true});
        ctx.report.step();
    }
    ctx.report.end();

    for (int c = 0; c < kChannels; ++c) module.channels[static_cast<std::size_t>(c)].pan = 255 * (c % 2);
    return ld::Loaded;
}

}  // namespace trv
