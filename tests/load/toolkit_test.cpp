/*
 * Checks the helpers that loaders share: the header defaults, the cleaning of names, and the walk
 * over a file made of chunks. A chunk is an id, a size and its data; the reader looks up the
 * callback registered for the id, hands it the data, and goes on from the end of the chunk or from
 * where the callback left the cursor. Registering a callback puts the id width and size flags back
 * to their defaults, so those settings must follow it.
 */
#include "load/toolkit.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "support/byte_writer.h"

namespace trv {
namespace {

// Each field is first given a value other than its default, so a field that the reset missed would
// show.
TEST(ResetHeader, SetsTheLoaderDefaults) {
    ModuleHeader h;
    h.flags = 7;
    h.patternCount = 9;
    h.trackCount = 9;
    h.songLength = 9;
    h.restartPosition = 9;
    h.channelCount = 32;
    h.instrumentCount = 2;
    h.sampleCount = 2;
    h.initialSpeed = 1;
    h.initialTempo = 1;
    h.initialGlobalVolume = 1;
    resetHeader(h);
    EXPECT_EQ(h.flags, 0);
    EXPECT_EQ(h.patternCount, 0);
    EXPECT_EQ(h.trackCount, 0);
    EXPECT_EQ(h.songLength, 0);
    EXPECT_EQ(h.restartPosition, 0);
    EXPECT_EQ(h.channelCount, 4);
    EXPECT_EQ(h.instrumentCount, 31);
    EXPECT_EQ(h.sampleCount, 31);
    EXPECT_EQ(h.initialSpeed, 6);
    EXPECT_EQ(h.initialTempo, 125);
    EXPECT_EQ(h.initialGlobalVolume, 64);
}

// Bytes 0x7F, 0x80 and 0xFF are blanked like control characters. Blanking comes before trimming,
// which is why a name made of nothing else ends up empty.
TEST(CleanName, BlanksControlCharactersAndTrims) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABC\tDEF  ", "ABC DEF"},
        {"   ", ""},
        {"", ""},
        {"\x01\x7F\xFF", ""},
        {" lead", " lead"},
        {"a\x80z", "a z"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanedName(in), out) << in;
}

class ChunkReaderTest : public ::testing::Test {
protected:
    std::map<std::string, std::vector<std::uint8_t>> seen;
    ChunkReader chunks;

    void record(const std::string& id) {
        // The id is copied into the callback, which outlives this call. A later chunk with the
        // same id replaces the bytes of the earlier one.
        chunks.on(id, [this, id](const ChunkReader::Chunk& c) { seen[id].assign(c.data.begin(), c.data.end()); });
    }
};

TEST_F(ChunkReaderTest, CallsTheMatchingCallbackAndSkipsUnknownChunks) {
    record("INFO");
    record("BODY");
    test::ByteWriter w;
    w.raw("INFO").u32be(2).u8(1).u8(2);
    w.raw("JUNK").u32be(3).fill(3, 9);
    w.raw("BODY").u32be(1).u8(7);
    const auto bytes = w.take();
    Reader r(bytes);
    chunks.readAll(r);
    EXPECT_EQ(seen["INFO"], (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(seen["BODY"], (std::vector<std::uint8_t>{7}));
    // Asked with count because indexing the map would create the entry.
    EXPECT_EQ(seen.count("JUNK"), 0u);
}

TEST_F(ChunkReaderTest, LittleEndianSizesCountingTheHeader) {
    record("PA");
    // Set after record(), since registering would undo both settings.
    chunks.setIdWidth(2);
    chunks.setFlags(ChunkReader::LittleEndianSizes | ChunkReader::SizeCountsHeader);
    test::ByteWriter w;
    // The header takes 6 bytes, 2 of id and 4 of size, so a stored size of 9 means 3 bytes of
    // data.
    w.raw("PA").u32le(6 + 3).u8(4).u8(5).u8(6);
    w.raw("PA").u32le(2).u8(0xEE);   // a size smaller than the header counts as 0
    const auto bytes = w.take();
    Reader r(bytes);
    EXPECT_EQ(chunks.readChunk(r), 0);
    EXPECT_EQ(seen["PA"], (std::vector<std::uint8_t>{4, 5, 6}));
    EXPECT_EQ(chunks.readChunk(r), 0);
    EXPECT_TRUE(seen["PA"].empty());
    // The two chunks take 9 and 6 bytes; the 0xEE after them is not consumed.
    EXPECT_EQ(r.tell(), 15u);
}

TEST_F(ChunkReaderTest, RegisteringResetsTheSettings) {
    chunks.setIdWidth(2);
    chunks.setFlags(ChunkReader::LittleEndianSizes);
    record("ABCD");
    test::ByteWriter w;
    w.raw("ABCD").u32be(1).u8(3);
    const auto bytes = w.take();
    Reader r(bytes);
    chunks.readAll(r);
    EXPECT_EQ(seen["ABCD"], (std::vector<std::uint8_t>{3}));
}

TEST_F(ChunkReaderTest, ShortHeadersAndOversizedChunksEndQuietly) {
    record("DATA");
    test::ByteWriter w;
    // The claimed size runs far past the end, so the chunk gets the 4 bytes that are left,
    // including what looks like the start of another header.
    w.raw("DATA").u32be(0xFFFFFFF0u).u8(1).u8(2);
    w.raw("XY");
    const auto bytes = w.take();
    Reader r(bytes);
    chunks.readAll(r);
    EXPECT_EQ(seen["DATA"], (std::vector<std::uint8_t>{1, 2, 'X', 'Y'}));
    EXPECT_TRUE(r.eof());

    // Only 6 of the 8 header bytes are there, and readChunk answers 1 instead of the 0 it gives
    // for a chunk it has read.
    const std::vector<std::uint8_t> cut{'D', 'A', 'T', 'A', 0, 0};
    Reader shortSize(cut);
    EXPECT_EQ(chunks.readChunk(shortSize), 1);
}

TEST_F(ChunkReaderTest, CallbacksMayMoveTheCursorButNotBackwards) {
    std::vector<std::uint64_t> offsets;
    // Reads the next chunk from 2 bytes into this one's data, as formats
    // with mis-sized chunks need.
    chunks.on("SKEW", [&](const ChunkReader::Chunk& c) {
        offsets.push_back(c.offset);
        c.file.seek(c.offset + 2);
    });
    record("NEXT");
    chunks.on("BACK", [&](const ChunkReader::Chunk& c) { c.file.seek(0); });
    test::ByteWriter w;
    // The data starts at offset 8 and claims 100 bytes, but the callback seeks to 10, where NEXT
    // begins. The walk follows the cursor rather than the size.
    w.raw("SKEW").u32be(100).u8(0xAA).u8(0xBB);
    w.raw("NEXT").u32be(1).u8(5);
    // Going back to 0 would meet SKEW again without end. The single offset recorded and the 5 not
    // replaced by 6 show that the walk neither restarted nor went on.
    w.raw("BACK").u32be(0);
    w.raw("NEXT").u32be(1).u8(6);
    const auto bytes = w.take();
    Reader r(bytes);
    chunks.readAll(r);
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{8}));
    EXPECT_EQ(seen["NEXT"], (std::vector<std::uint8_t>{5}));   // the walk stopped at BACK
}

}  // namespace
}  // namespace trv
