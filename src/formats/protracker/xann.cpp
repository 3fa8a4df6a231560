// XANN Packer modules: an order list of pattern addresses, 16-byte sample
// records with the addresses of each sample and its loop, Protracker-sized
// patterns whose events store the effect as a code of the packer's own
// (extended commands among them), and the samples.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/common/protracker_header.h"
#include "formats/formats.h"
#include "load/toolkit.h"
#include "model/effects.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 1084;
constexpr int kSampleOffset = 518;
constexpr int kNone = -1;
constexpr int kParamTimes16 = 0x10A;   // volume slide with the parameter moved up

// Effect codes (byte 2 >> 2): a Protracker effect, an extended command
// 0xE1..0xEF, or nothing.
constexpr std::array<int, 64> kEffectCodes = [] {
    std::array<int, 64> t{};
    const int head[] = {kNone, 0x0, 0x1, 0x2, 0x3, 0x3, 0x4, 0x4, 0x5, 0x5, 0x6, 0x6, 0x7, 0x7, 0x9, kParamTimes16,
                        0xA,   0xB, 0xC, 0xD, 0xF, 0xF, kNone, 0xE1, 0xE2, 0xE3, 0xE3, 0xE4, 0xE5, 0xE6, 0xE6, 0xE7,
                        0xE9,  0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF};
    for (std::size_t i = 0; i < std::size(head); ++i) t[i] = head[i];
    return t;   // 40..63: arpeggio (0)
}();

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
    const int code = kEffectCodes[static_cast<std::size_t>(b[2] >> 2)];
    if (code == kNone) return e;
    if (code == kParamTimes16) {
        e.effect = fx::VolumeSlide;
        e.param = static_cast<std::uint8_t>(b[3] << 4);
    } else if (code > 0xE0) {
        e.effect = fx::Extended;
        e.param = static_cast<std::uint8_t>(((code & 0x0F) << 4) | (b[3] & 0x0F));
    } else {
        e.effect = static_cast<std::uint8_t>(code);
        e.param = b[3];
    }
    cleanEffect(e);
    return e;
}

}  // namespace

int loadXann(LoadContext& ctx) {
    Reader& file = ctx.file;
    begin(ctx);
    if (file.size() < kHeaderBytes) return ld::NotThisFormat;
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
