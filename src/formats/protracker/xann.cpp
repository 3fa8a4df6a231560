// XANN Packer modules: an order list of pattern addresses, 16-byte sample
// records with the addresses of each sample and its loop, Protracker-sized
// patterns whose events store the effect as a code of the packer's own
// (extended commands among them), and the samples.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/formats.h"
#include "formats/protracker/commands.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 1084;
constexpr int kSampleOffset = 518;
// Commands (byte 2 >> 2): mostly Protracker's, several of them under two
// numbers; the extended ones each have a number of their own.
constexpr CommandTable<64> kCommands = [] {
    CommandTable<64> t{};
    const CommandRow head[] = {
        cmd::dropped(),                               // 0 nothing
        cmd::asIs(fx::Arpeggio),                      // 1 arpeggio
        cmd::asIs(fx::PortaUp),                       // 2 portamento up
        cmd::asIs(fx::PortaDown),                     // 3 portamento down
        cmd::asIs(fx::TonePorta),                     // 4 tone portamento
        cmd::asIs(fx::TonePorta),                     // 5 tone portamento
        cmd::asIs(fx::Vibrato),                       // 6 vibrato
        cmd::asIs(fx::Vibrato),                       // 7 vibrato
        cmd::asIs(fx::TonePortaVolSlide),             // 8 tone portamento + volume slide
        cmd::asIs(fx::TonePortaVolSlide),             // 9 tone portamento + volume slide
        cmd::asIs(fx::VibratoVolSlide),               // 10 vibrato + volume slide
        cmd::asIs(fx::VibratoVolSlide),               // 11 vibrato + volume slide
        cmd::asIs(fx::Tremolo),                       // 12 tremolo
        cmd::asIs(fx::Tremolo),                       // 13 tremolo
        cmd::asIs(fx::SampleOffset),                  // 14 sample offset
        cmd::asIs(fx::VolumeSlide),                   // 15 volume slide up (by the fix-up)
        cmd::asIs(fx::VolumeSlide),                   // 16 volume slide
        cmd::asIs(fx::PositionJump),                  // 17 position jump
        cmd::asIs(fx::SetVolume),                     // 18 set volume
        cmd::asIs(fx::PatternBreak),                  // 19 pattern break
        cmd::asIs(fx::SpeedTempo),                    // 20 set speed
        cmd::asIs(fx::SpeedTempo),                    // 21 set speed
        cmd::dropped(),                               // 22 nothing
        cmd::subCommand(fx::Extended, 0x1),           // 23 fine portamento up
        cmd::subCommand(fx::Extended, 0x2),           // 24 fine portamento down
        cmd::subCommand(fx::Extended, 0x3),           // 25 glissando
        cmd::subCommand(fx::Extended, 0x3),           // 26 glissando
        cmd::subCommand(fx::Extended, 0x4),           // 27 vibrato waveform
        cmd::subCommand(fx::Extended, 0x5),           // 28 set finetune
        cmd::subCommand(fx::Extended, 0x6),           // 29 pattern loop
        cmd::subCommand(fx::Extended, 0x6),           // 30 pattern loop
        cmd::subCommand(fx::Extended, 0x7),           // 31 tremolo waveform
        cmd::subCommand(fx::Extended, 0x9),           // 32 retrigger
        cmd::subCommand(fx::Extended, 0x9),           // 33 retrigger
        cmd::subCommand(fx::Extended, 0xA),           // 34 fine volume slide up
        cmd::subCommand(fx::Extended, 0xB),           // 35 fine volume slide down
        cmd::subCommand(fx::Extended, 0xC),           // 36 note cut
        cmd::subCommand(fx::Extended, 0xD),           // 37 note delay
        cmd::subCommand(fx::Extended, 0xE),           // 38 pattern delay
        cmd::subCommand(fx::Extended, 0xF),           // 39 invert loop
    };
    for (std::size_t i = 0; i < std::size(head); ++i) t[i] = head[i];
    for (std::size_t i = std::size(head); i < t.size(); ++i) t[i] = cmd::asIs(fx::Arpeggio);
    return t;
}();
constexpr unsigned kSlideUp = 15;

}  // namespace

Command xannCommand(unsigned stored, std::uint8_t param) {
    Command c = translateCommand(kCommands, stored, param);
    // The slide up stores its amount in the low nibble.
    if (stored == kSlideUp) c.param = static_cast<std::uint8_t>(param << 4);
    return withoutSlideMemory(c);
}

namespace {

struct XannSample {
    SampleRecord sample;
    std::uint32_t loopAddress = 0;
    std::uint32_t address = 0;
};

XannSample readXannSample(Reader& file) {
    XannSample s;
    s.sample.finetune = file.s8();
    s.sample.volume = file.u8();
    s.loopAddress = file.u32be();
    s.sample.loopLengthWords = file.u16be();
    s.address = file.u32be();
    s.sample.lengthWords = file.u16be();
    file.skip(2);
    return s;
}

Event decodeXann(std::span<const std::uint8_t, kEventBytes> b) {
    Event e;
    e.instrument = static_cast<std::uint8_t>(b[0] >> 3);
    if (b[1] > 1) e.note = noteFromIndex(b[1] / 2);
    const Command c = xannCommand(b[2] >> 2, b[3]);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

}  // namespace

int loadXann(LoadContext& ctx) {
    Reader& file = ctx.file;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;
    // Pattern addresses up to the first 0; each must be a whole pattern
    // after the header.
    std::vector<std::uint8_t> orders;
    while (orders.size() < kMaxOrders) {
        const std::uint32_t offset = file.u32be();
        if (offset == 0) break;
        if (offset < kHeaderBytes || (offset - kHeaderBytes) % kPatternBytes != 0 || (offset - kHeaderBytes) / kPatternBytes >= kMaxOrders)
            return ld::NotThisFormat;
        orders.push_back(static_cast<std::uint8_t>((offset - kHeaderBytes) / kPatternBytes));
    }
    if (orders.empty()) return ld::NotThisFormat;
    const int songLength = static_cast<int>(orders.size());
    const int patterns = patternCountFromOrders(orders, songLength);

    file.seek(kSampleOffset);
    std::vector<SampleRecord> samples;
    for (int i = 0; i < kSamples; ++i) {
        XannSample x = readXannSample(file);
        if (x.sample.lengthWords > 0) {
            // The loop lies inside its sample.
            if (x.loopAddress < x.address || (x.loopAddress - x.address) % 2 != 0) return ld::NotThisFormat;
            x.sample.loopStartWords = static_cast<int>(std::min<std::uint32_t>((x.loopAddress - x.address) / 2, 0xFFFF));
        }
        samples.push_back(x.sample);
    }
    if (file.size() != static_cast<std::uint64_t>(patterns) * kPatternBytes + totalSampleBytes(samples) + kHeaderBytes)
        return ld::NotThisFormat;

    startPackedSong(ctx, {.type = "XANN Packer", .orders = orders, .songLength = songLength, .patterns = patterns, .samples = samples});

    file.seek(kHeaderBytes);
    readGridPatterns<kEventBytes>(ctx, decodeXann);
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
