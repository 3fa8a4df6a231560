// The packed rows of S3M and the formats that took its layout over: every
// entry lands in its row and channel, entries for channels the module lacks
// are still read past, and a file cut inside a pattern ends where the
// format says.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "formats/common/packed_rows.h"

namespace trv {
namespace {

Module twoChannelPattern() {
    Module m;
    m.header.channelCount = 2;
    m.header.patternCount = 2;
    m.header.trackCount = 4;
    layOutPatterns(m, 4);
    return m;
}

// Reads pattern 1 of four rows; a 0x20 entry carries note and instrument.
Module read(const std::vector<std::uint8_t>& bytes, PackedEnd end, std::uint64_t* endAt = nullptr) {
    Module m = twoChannelPattern();
    Reader file(bytes);
    readPackedRows(file, m, 1, 4, end, [&file](Event& e, std::uint8_t what) {
        if (what & 0x20) {
            e.note = file.u8();
            e.instrument = file.u8();
        }
    });
    if (endAt) *endAt = file.tell();
    return m;
}

const Event& at(const Module& m, int row, int channel) {
    return m.tracks[static_cast<std::size_t>(trackOf(m, 1, channel))].events[static_cast<std::size_t>(row)];
}

TEST(PackedRows, EntriesLandInTheirRowAndChannel) {
    const std::vector<std::uint8_t> bytes = {
        0x21, 10, 1, 0,            // row 0: channel 1
        0,                         // row 1: empty
        0x20, 20, 2, 0x3F, 99, 9,  // row 2: channel 0, then channel 31, which the module lacks
        0x21, 30, 3, 0,            // the scratch entry did not stop the row: channel 1 too
        0x20, 40, 4, 0,            // row 3
        0x20, 50, 5,               // past the pattern's rows: not read
    };
    std::uint64_t endAt = 0;
    const Module m = read(bytes, PackedEnd::ReadsZeros, &endAt);
    EXPECT_EQ(at(m, 0, 1), (Event{.note = 10, .instrument = 1}));
    EXPECT_EQ(at(m, 0, 0), Event{});
    EXPECT_EQ(at(m, 1, 0), Event{});
    EXPECT_EQ(at(m, 2, 0), (Event{.note = 20, .instrument = 2}));
    EXPECT_EQ(at(m, 2, 1), (Event{.note = 30, .instrument = 3}));
    EXPECT_EQ(at(m, 3, 0), (Event{.note = 40, .instrument = 4}));
    EXPECT_EQ(endAt, bytes.size() - 3);
    for (const Event& e : m.tracks[0].events) EXPECT_EQ(e, Event{});   // pattern 0 untouched
}

TEST(PackedRows, AFileCutAfterAnEntrysByteEndsThePatternOnlyWhereTheFormatSaysSo) {
    // The last byte names an entry whose fields are not there.
    const std::vector<std::uint8_t> bytes = {0, 0x20};
    for (const auto& [end, expected] : {std::pair{PackedEnd::ReadsZeros, 1}, std::pair{PackedEnd::EndsPattern, 0}}) {
        Module m = twoChannelPattern();
        Reader file(bytes);
        int entries = 0;
        readPackedRows(file, m, 1, 4, end, [&entries](Event&, std::uint8_t) { ++entries; });
        EXPECT_EQ(entries, expected);
    }
}

}  // namespace
}  // namespace trv
