// NoisePacker modules (versions 1 to 3): four header words (sample count,
// order-list size, track-data size), 16-byte sample records in one of two
// layouts, orders as track-table offsets, a track table (channels from 3
// down to 0) and tracks of 3-byte units, some of which skip empty rows.
// Volume slides and the slide parts of 5xy and 6xy are stored as signed
// parameters.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/formats.h"
#include "formats/protracker/commands.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kRecordBytes = 16;
constexpr int kTrackStride = 192;   // track-table values count 64 rows of 3 bytes
constexpr int kOrderStride = 8;     // order values count the table's 8 bytes per pattern

struct NpHeader {
    int sampleCount = 0;
    int songLength = 0;
    std::uint16_t w0 = 0;
    std::uint16_t w1 = 0;
    std::uint16_t trackBytes = 0;
};

NpHeader readNpHeader(Reader& file) {
    NpHeader h;
    h.w0 = file.u16be();
    h.w1 = file.u16be();
    file.skip(2);
    h.trackBytes = file.u16be();
    h.sampleCount = h.w0 >> 4;
    h.songLength = h.w1 >> 1;
    return h;
}

// One 16-byte sample record at the cursor. Version 3 stores finetune and
// volume first, versions 1 and 2 after the length; the bytes skipped are
// the packer's own, which playback does not use.
SampleRecord readNpSample(Reader& in, int version) {
    SampleRecord s;
    if (version == 3) {
        s.finetune = in.s8();
        s.volume = in.u8();
        in.skip(4);
        s.lengthWords = in.u16be();
    } else {
        in.skip(4);
        s.lengthWords = in.u16be();
        s.finetune = in.s8();
        s.volume = in.u8();
    }
    in.skip(4);
    s.loopLengthWords = in.u16be();
    s.loopStartWords = in.u16be();
    return s;
}

// NoisePacker's commands are Protracker's but for 7, its volume slide,
// and 8, which plays as an arpeggio with the parameter kept. 5, 6 and 7
// store the slide as a signed amount, B the order doubled.
constexpr CommandTable<16> kCommands = [] {
    CommandTable<16> t = kProtrackerCommands;
    t[0x7] = cmd::asIs(fx::VolumeSlide);   // 7 signed volume slide
    t[0x8] = cmd::asIs(fx::Arpeggio);      // 8 arpeggio
    return t;
}();

}  // namespace

Command npCommand(unsigned stored, std::uint8_t param) {
    Command c = translateCommand(kCommands, stored, param);
    // 5, 6 and 7 store the slide as a signed amount.
    if (stored == 5 || stored == 6 || stored == 7) {
        const auto p = static_cast<std::int8_t>(param);
        c.param = static_cast<std::uint8_t>(p < 0 ? (-p) & 0x0F : (p << 4) & 0xFF);
    }
    if (stored == 0xB) c.param = static_cast<std::uint8_t>(((param + 4) & 0xFF) / 2);
    return withoutSlideMemory(c);
}

namespace {

Event decodeNp(std::span<const std::uint8_t, 3> b) {
    Event e;
    e.note = noteFromIndex(b[0] / 2);
    e.instrument = static_cast<std::uint8_t>(((b[0] & 1) << 4) | (b[1] >> 4));
    const Command c = npCommand(b[1] & 0x0F, b[2]);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

}  // namespace

int loadNp(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    const NpHeader h = readNpHeader(file);
    if (file.shortRead() || h.sampleCount == 0 || h.sampleCount > kSamples || h.songLength == 0 || h.songLength > 127)
        return ld::NotThisFormat;
    const auto records = file.bytes(static_cast<std::size_t>(h.sampleCount) * kRecordBytes);
    file.skip(4);
    std::vector<std::uint8_t> orders;
    for (int i = 0; i < h.songLength; ++i) {
        const int value = file.u16be();
        if (value % kOrderStride != 0) return ld::NotThisFormat;
        orders.push_back(static_cast<std::uint8_t>(std::min(value / kOrderStride, 0xFF)));
    }
    if (file.shortRead()) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(orders, h.songLength);
    if (patterns > kMaxOrders) return ld::NotThisFormat;

    // The version is the layout whose sample lengths make up the file.
    const std::uint64_t dataAt = h.w0 + h.w1 + kOrderStride * static_cast<std::uint64_t>(patterns) + 8 + h.trackBytes;
    const auto samplesAs = [&](int version) {
        Reader in(records);
        std::vector<SampleRecord> s;
        for (int i = 0; i < h.sampleCount; ++i) s.push_back(readNpSample(in, version));
        return s;
    };
    int version = 0;
    std::vector<SampleRecord> samples = samplesAs(3);
    if (file.size() == dataAt + totalSampleBytes(samples)) {
        version = 3;
    } else {
        samples = samplesAs(2);
        if (file.size() != dataAt + totalSampleBytes(samples)) return ld::NotThisFormat;
        version = (ctx.options.flags & flags::HalveLoopStart) ? 1 : 2;
    }
    // The track table and the tracks lie before the samples.
    const std::uint64_t tableAt = file.tell();
    if (tableAt + kOrderStride * static_cast<std::uint64_t>(patterns) > dataAt) return ld::NotThisFormat;
    std::vector<int> trackOf;
    int tracks = 0;
    for (int p = 0; p < patterns; ++p) {
        std::array<int, kChannels> t{};
        for (int k = kChannels - 1; k >= 0; --k) t[static_cast<std::size_t>(k)] = file.u16be() / kTrackStride;
        for (int v : t) {
            trackOf.push_back(v);
            tracks = std::max(tracks, v + 1);
        }
    }
    // Each track takes at least one unit.
    if (3 * static_cast<std::uint64_t>(tracks) > h.trackBytes) return ld::NotThisFormat;

    m.header.instrumentCount = h.sampleCount;
    m.header.sampleCount = h.sampleCount;
    // With the loop fix the loop starts count bytes.
    const bool loopStartInBytes = (ctx.options.flags & flags::HalveLoopStart) != 0;
    startPackedSong(ctx, {.type = "NoisePacker v" + std::to_string(version), .orders = orders, .songLength = h.songLength,
                          .patterns = patterns, .trackTable = trackOf, .tracks = tracks, .samples = samples,
                          .rules = {.loopStartScale = loopStartInBytes ? 1 : 2, .fadeout = kPackerRules.fadeout}});
    ctx.report.group("Stored tracks  ", tracks, true);
    for (int t = 0; t < tracks; ++t) {
        Track& track = m.tracks[static_cast<std::size_t>(t)];
        for (int row = 0; row < kRows && !file.eof();) {
            std::array<std::uint8_t, 3> unit{};
            file.read(unit.data(), unit.size());
            if (unit[0] & 0x80) {
                row += 1 - static_cast<std::int8_t>(unit[0]);
                continue;
            }
            track.events[static_cast<std::size_t>(row)] = decodeNp(unit);
            ++row;
        }
        if (t % 4 == 3) ctx.report.step();
    }
    if (version == 3 && (file.tell() & 1)) file.skip(1);
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
