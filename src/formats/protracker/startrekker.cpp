// Startrekker and Audio Sculpture modules: Protracker's layout with the
// marks "FLT4", "FLT8", "EXO4" or "EXO8" at 1080. The eight-channel kinds
// store each pattern as two four-channel halves, channels 0..3 for all 64
// rows and then channels 4..7, and write pattern numbers doubled in the
// order list, as if each half were a pattern of its own.
//
// The header, patterns and samples are read by the Protracker kit; the
// effects are Protracker's, decoded by the toolkit as they stand.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/formats.h"
#include "formats/protracker/mod.h"
#include "load/toolkit.h"

namespace trv {
namespace {

constexpr int kHalfChannels = 4;   // channels in each stored block of a pattern

struct Kind {
    const char* tracker;
    int channels = 0;
};

// The mark's first three letters name the tracker, its digit the channels.
std::optional<Kind> kindOf(const std::array<char, 4>& mark) {
    Kind kind;
    if (std::memcmp(mark.data(), "FLT", 3) == 0)
        kind.tracker = "Startrekker";
    else if (std::memcmp(mark.data(), "EXO", 3) == 0)
        kind.tracker = "Startrekker/Audio Sculpture";
    else
        return std::nullopt;
    if (mark[3] == '4')
        kind.channels = 4;
    else if (mark[3] == '8')
        kind.channels = 8;
    else
        return std::nullopt;
    return kind;
}

}  // namespace

int loadStartrekker(LoadContext& ctx) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    Options& o = ctx.options;
    file.seek(0);
    resetHeader(m.header);
    const protracker::ModHeader header = protracker::readModHeader(file);
    const auto kind = kindOf(header.mark);
    if (!kind) return ld::NotThisFormat;

    const int channels = kind->channels;
    m.header.channelCount = channels;
    // The file holds 128 orders; a longer song would play orders it never stored.
    m.header.songLength = std::min(header.songLength, protracker::kMaxOrders);
    m.header.restartPosition = header.restartByte;
    // Every stored entry counts towards the patterns, played or not.
    const int halving = channels == 8 ? 1 : 0;
    int highest = 0;
    for (std::size_t i = 0; i < header.orders.size(); ++i) {
        m.orders[i] = static_cast<std::uint8_t>(header.orders[i] >> halving);
        highest = std::max<int>(highest, m.orders[i]);
    }
    m.header.patternCount = highest + 1;
    m.header.trackCount = m.header.patternCount * channels;

    o.moduleName = header.title;
    char type[64];
    std::snprintf(type, sizeof type, "%4.4s (%d channel MOD)", header.mark.data(), channels);
    o.moduleType = type;
    ctx.report.header(o, m.header.songLength, kind->tracker, {});

    protracker::buildInstruments(m, header.samples, protracker::kPackerRules);
    mod::reportInstruments(ctx.report, m, header.samples, false);

    layOutPatterns(m, protracker::kRows);
    protracker::readGridPatterns<protracker::kEventBytes>(ctx, decodeProtrackerEvent, kHalfChannels);
    protracker::finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace trv
