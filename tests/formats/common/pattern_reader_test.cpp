// Pattern layout and the two fixed-size event readers of the Protracker
// family: every stored event lands in its pattern, row and channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "formats/common/pattern_reader.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

// The event a stored 2-byte cell stands for: note and instrument as stored.
Event cell(std::span<const std::uint8_t, 2> b) { return Event{.note = b[0], .instrument = b[1]}; }

TEST(PatternLayout, OwnTracksOrATrackTable) {
    Module m;
    m.header.channelCount = 2;
    m.header.patternCount = 2;
    m.header.trackCount = 4;
    layOutPatterns(m, 16);
    ASSERT_EQ(m.patterns.size(), 3u);   // and the empty one after the last
    EXPECT_EQ(m.patterns[1].rows, 16);
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{2, 3}));
    EXPECT_EQ(m.tracks[3].events.size(), Track(16).events.size());

    const std::vector<int> table = {1, 0, 1};   // one short: the last channel keeps track 0
    layOutPatterns(m, 64, table);
    EXPECT_EQ(m.patterns[0].trackIndex, (std::vector<int>{1, 0}));
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{1, 0}));
}

// Two 2-channel patterns; pattern p, row r, channel k holds note 1 + p and
// instrument 2 r + k, stored row by row or each channel's 64 rows in turn.
std::vector<std::uint8_t> grid(bool inHalves) {
    std::vector<std::uint8_t> b;
    for (int p = 0; p < 2; ++p) {
        if (inHalves) {
            for (int k = 0; k < 2; ++k)
                for (int row = 0; row < 64; ++row) b.insert(b.end(), {std::uint8_t(1 + p), std::uint8_t(row * 2 + k)});
        } else {
            for (int row = 0; row < 64; ++row)
                for (int k = 0; k < 2; ++k) b.insert(b.end(), {std::uint8_t(1 + p), std::uint8_t(row * 2 + k)});
        }
    }
    return b;
}

int loadGrid(LoadContext& ctx, int blockChannels) {
    ctx.module.header.channelCount = 2;
    ctx.module.header.patternCount = 2;
    ctx.module.header.trackCount = 4;
    layOutPatterns(ctx.module, protracker::kRows);
    protracker::readGridPatterns<2>(ctx, cell, blockChannels);
    return 0;
}

TEST(PatternReader, GridRowByRowOrInBlocksOfChannels) {
    for (const bool inHalves : {false, true}) {
        const auto run = test::runLoader(
            inHalves ? +[](LoadContext& ctx) { return loadGrid(ctx, 1); } : +[](LoadContext& ctx) { return loadGrid(ctx, 0); },
            grid(inHalves));
        for (int p = 0; p < 2; ++p)
            for (int row : {0, 1, 63})
                for (int k = 0; k < 2; ++k) {
                    const Event& e = protracker::eventAt(run->module, p, row, k);
                    EXPECT_EQ(e.note, 1 + p) << inHalves << " " << p << " " << row << " " << k;
                    EXPECT_EQ(e.instrument, row * 2 + k) << inHalves << " " << p << " " << row << " " << k;
                }
    }
}

TEST(PatternReader, SharedTracksFromTheirOffset) {
    std::vector<std::uint8_t> bytes(3, 0xEE);   // not tracks
    for (int t = 0; t < 3; ++t)
        for (int row = 0; row < 64; ++row) bytes.insert(bytes.end(), {std::uint8_t(t + 1), std::uint8_t(row)});
    const auto run = test::runLoader(
        [](LoadContext& ctx) {
            ctx.module.header.channelCount = 2;
            ctx.module.header.patternCount = 2;
            ctx.module.header.trackCount = 3;
            const std::vector<int> table = {2, 0, 0, 1};
            layOutPatterns(ctx.module, protracker::kRows, table);
            protracker::readSharedTracks<2>(ctx, 3, 3, cell);
            return 0;
        },
        bytes);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 5, 0), (Event{.note = 3, .instrument = 5}));
    EXPECT_EQ(protracker::eventAt(run->module, 0, 63, 1), (Event{.note = 1, .instrument = 63}));
    EXPECT_EQ(protracker::eventAt(run->module, 1, 7, 1), (Event{.note = 2, .instrument = 7}));
}

// A file cut short inside the patterns reads the rest as empty events.
TEST(PatternReader, CutOffGridReadsEmptyEvents) {
    std::vector<std::uint8_t> bytes = grid(false);
    bytes.resize(10);
    const auto run = test::runLoader([](LoadContext& ctx) { return loadGrid(ctx, 0); }, bytes);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 2, 0).note, 1);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 2, 1), Event{});
    EXPECT_EQ(protracker::eventAt(run->module, 1, 0, 0), Event{});
}

}  // namespace
}  // namespace trv
