// Aley Keptr modules: a 7-character mark (the first form also stores the
// speed), song length, restart and orders, then patterns of 2-byte events
// (note, instrument; no effects). The samples lie in files of their own
// beside the module: "tune.alm" plays tune.1 to tune.31.
#include <algorithm>
#include <string>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_header.h"
#include "formats/formats.h"
#include "load/file_io.h"
#include "load/ingest.h"
#include "load/toolkit.h"

namespace trv {
namespace {

using namespace protracker;

constexpr int kHeaderBytes = 138;
constexpr int kMarkBytes = 7;
constexpr int kSpeedOffset = 7;
constexpr int kSongLengthOffset = 8;
constexpr int kOrderOffset = 10;
constexpr int kAlmEventBytes = 2;
constexpr std::uint8_t kKeyOffByte = 0x25;
constexpr int kSampleVolume = 64;
constexpr int kLoopHeaderBytes = 5;   // a 0, then the loop start and end (16-bit, little-endian)
constexpr std::uint64_t kMaxSampleFileBytes = 1u << 24;

Event decodeAlm(std::span<const std::uint8_t, kAlmEventBytes> b) {
    Event e;
    if (b[0] == kKeyOffByte) {
        e.note = note::KeyOff;
    } else if (b[0] != 0 && b[0] + kNoteIndexBase <= note::Last) {
        e.note = static_cast<std::uint8_t>(b[0] + kNoteIndexBase);
    }
    e.instrument = b[1];
    return e;
}

// The module path without the extension of its file name: the name is cut
// at its first dot (dots that begin it excepted); the directory stays.
std::string sampleBase(const std::string& modulePath) {
    const auto slash = modulePath.find_last_of('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t stemAt = modulePath.find_first_not_of('.', nameAt);
    if (stemAt == std::string::npos) return modulePath;
    return modulePath.substr(0, std::min(modulePath.size(), modulePath.find('.', stemAt)));
}

// One sample file: raw data, or (first byte 0) a loop header before it.
void loadSampleFile(LoadContext& ctx, int index, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (readWholeFile(path, bytes, kMaxSampleFileBytes) != FileRead::Ok || bytes.empty()) return;
    Reader file(bytes);
    Sample& s = ctx.module.samples[static_cast<std::size_t>(index)];
    Instrument& ins = ctx.module.instruments[static_cast<std::size_t>(index)];
    std::uint64_t dataAt = 0;
    int length = static_cast<int>(bytes.size());
    int loopStart = 0;
    int loopEnd = 0;
    if (bytes[0] == 0) {
        if (bytes.size() <= kLoopHeaderBytes) return;
        file.seek(1);
        loopStart = file.u16le();
        loopEnd = file.u16le();
        dataAt = kLoopHeaderBytes;
        length -= kLoopHeaderBytes;
    }
    s.length = length;
    if (loopStart < loopEnd && loopEnd <= length) {
        s.loopStart = loopStart;
        s.loopEnd = loopEnd;
        s.flags = smp::Loop;
    }
    ins.subInstrumentCount = 1;
    ctx.report.row({index, path.substr(path.find_last_of('/') + 1), s.length, s.loopStart, s.loopEnd,
                    (s.flags & smp::Loop) ? 'L' : ' ', kSampleVolume});
    file.seek(dataAt);
    ingestFromFile(ctx, file, index, s, {.unsignedValues = true});
}

}  // namespace

int loadAlm(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    if (!fits(file, 0, kHeaderBytes)) return ld::NotThisFormat;
    const bool withSpeed = file.bytesAtIs(0, "ALEYMOD");
    if (!withSpeed && !file.bytesAtIs(0, "ALEY MO")) return ld::NotThisFormat;
    const int songLength = file.at(kSongLengthOffset);
    const auto orders = file.span(kOrderOffset, kMaxOrders);
    if (songLength == 0 || songLength > kMaxOrders) return ld::NotThisFormat;
    const int patterns = patternCountFromOrders(orders, songLength);
    if (!fits(file, kHeaderBytes, static_cast<std::uint64_t>(patterns) * kRows * kChannels * kAlmEventBytes)) return ld::NotThisFormat;
    // A stored speed of 0 or 1 would halve to no speed at all.
    if (withSpeed && ((file.at(kSpeedOffset) / 2) & 0x7F) != 0) m.header.initialSpeed = (file.at(kSpeedOffset) / 2) & 0x7F;

    std::vector<SampleRecord> empty(kSamples);
    for (auto& s : empty) s.volume = kSampleVolume;
    startPackedSong(ctx, {.type = "Aley's Module", .orders = orders, .songLength = songLength, .patterns = patterns,
                          .samples = empty});
    ctx.options.c4Rate = kPcC4Rate;
    file.seek(kHeaderBytes);
    readGridPatterns<kAlmEventBytes>(ctx, decodeAlm);

    ctx.report.group("Loading samples", m.header.instrumentCount, true);
    ctx.report.table({2}, {}, {"\n[%2X]", " %-14.14s", " %04x", " %04x", " %04x", " %c", " V%02x", " "});
    // Without a file name (a module read from memory) there is nowhere to look.
    if (!ctx.options.moduleFile.empty()) {
        const std::string base = sampleBase(ctx.options.moduleFile);
        for (int i = 0; i < kSamples; ++i) loadSampleFile(ctx, i, base + "." + std::to_string(i + 1));
    }
    ctx.report.end();
    for (int k = 0; k < kMaxChannels; ++k) m.channels[static_cast<std::size_t>(k)].pan = 255 * (k % 2);
    return ld::Loaded;
}

}  // namespace trv
