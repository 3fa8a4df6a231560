// Protracker 3's IFF modules: a FORM of type MODL whose chunks carry the
// version, the song's name and dates, a comment, and in PTDT an ordinary
// 31-instrument module body, which the MOD loader reads where it lies.
#include <array>
#include <cstdio>
#include <string>

#include "formats/common/file_range.h"
#include "formats/formats.h"
#include "formats/protracker/mod.h"
#include "load/toolkit.h"

namespace trv {
namespace {

constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kVersionChars = 6;
// The version chunk's stored size is not to be trusted: the next chunk
// starts this far into its data.
constexpr std::uint64_t kVersionChunkEnd = 10;
constexpr std::size_t kSongNameChars = 32;
constexpr std::uint64_t kTempoOffset = 40;
constexpr std::uint64_t kDatesOffset = 44;
// The song's tempo in beats per minute, which Protracker 3 starts the song
// at when the flags choose the CIA timer (without it the tracker counts
// vertical blanks and the tempo means nothing).
constexpr int kCiaTiming = 0x100;
constexpr int kMinTempo = 32, kMaxTempo = 255;

struct SongInfo {
    std::string songName;             // 32 bytes
    int tempo = 0;                    // at 40
    int flags = 0;                    // at 42
    std::array<int, 3> date{};        // as stored at 44, 46, 48
    std::array<int, 3> time{};        // hours, minutes, seconds
    std::array<int, 3> playingTime{}; // hours, minutes, seconds
};

SongInfo readSongInfo(Reader& r) {
    SongInfo s;
    s.songName = r.text(kSongNameChars);
    r.seek(kTempoOffset);
    s.tempo = r.u16be();
    s.flags = r.u16be();
    for (int& v : s.date) v = r.u16be();
    for (int& v : s.time) v = r.u16be();
    for (int& v : s.playingTime) v = r.u16be();
    return s;
}

std::string versionText(const ChunkReader::Chunk& chunk) {
    Reader r(chunk.data);
    r.seek(kVersionOffset);
    return r.text(kVersionChars);
}

// What the chunks leave behind.
struct IffState {
    bool bodyLoaded = false;
};

void onVersion(LoadContext& ctx, const ChunkReader::Chunk& chunk) {
    char type[64];
    std::snprintf(type, sizeof type, "%-6.6s (Protracker IFFMODL)", versionText(chunk).c_str());
    ctx.options.moduleType = type;
    chunk.file.seek(chunk.offset + kVersionChunkEnd);
}

void onInfo(LoadContext& ctx, const ChunkReader::Chunk& chunk) {
    Reader r(chunk.data);
    const SongInfo info = readSongInfo(r);
    char title[kSongNameChars + 1];
    std::snprintf(title, sizeof title, "%-32.32s", info.songName.c_str());
    ctx.options.moduleName = title;
    if ((info.flags & kCiaTiming) && info.tempo >= kMinTempo && info.tempo <= kMaxTempo)
        ctx.module.header.initialTempo = info.tempo;
    // A body read before this chunk shows its song length here.
    ctx.report.header(ctx.options, ctx.module.header.songLength, {}, {});
    ctx.report.text({1}, "Creation date  : %02d/%02d/%02d %02d:%02d:%02d\n", info.date[1], info.date[0], info.date[2],
                    info.time[0], info.time[1], info.time[2]);
    ctx.report.text({1}, "Playing time   : %02d:%02d:%02d\n", info.playingTime[0], info.playingTime[1],
                    info.playingTime[2]);
}

void onComment(LoadContext& ctx, const ChunkReader::Chunk& chunk) {
    ctx.report.text({1}, "Comment size   : %d\n", static_cast<int>(chunk.data.size()));
}

void onBody(LoadContext& ctx, const ChunkReader::Chunk& chunk, IffState& state) {
    chunk.file.seek(chunk.offset);
    if (loadModBody(ctx, true) == ld::Loaded) {
        state.bodyLoaded = true;
    } else {
        // Not a body after all: go on with the chunk after it.
        chunk.file.seek(chunk.offset + chunk.data.size());
    }
}

}  // namespace

int loadPt3(LoadContext& ctx) {
    Reader& file = ctx.file;
    file.seek(0);
    resetHeader(ctx.module.header);
    if (!fits(file, 0, 12) || !file.bytesAtIs(0, "FORM") || !file.bytesAtIs(8, "MODL")) return ld::NotThisFormat;
    file.seek(12);

    IffState state;
    ChunkReader chunks;
    chunks.on("VERS", [&](const ChunkReader::Chunk& c) { onVersion(ctx, c); });
    chunks.on("INFO", [&](const ChunkReader::Chunk& c) { onInfo(ctx, c); });
    chunks.on("CMNT", [&](const ChunkReader::Chunk& c) { onComment(ctx, c); });
    chunks.on("PTDT", [&](const ChunkReader::Chunk& c) { onBody(ctx, c, state); });
    chunks.setFlags(ChunkReader::SizeCountsHeader);
    chunks.readAll(file);
    chunks.release();
    // Without a module body there is no song to play.
    return state.bodyLoaded ? ld::Loaded : ld::Damaged;
}

}  // namespace trv
