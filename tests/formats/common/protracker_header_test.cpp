// The Protracker family's records: the 30-byte and 8-byte sample records
// and the MOD and Soundtracker headers put every field where the format
// has it, read a cut-off record as zeros, and read at the cursor.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/common/protracker_header.h"
#include "formats/common/sample_record.h"
#include "support/record_ramp.h"

namespace trv {
namespace {

using test::Ramp;

// Reads headers and sample records out of Ramp buffers and compares each field with the bytes at a
// literal offset in the same buffer, so a field read from the wrong place shows up as a mismatch.
// Tests that need a particular finetune overwrite that one byte before taking the Reader. The
// readers advance a shared cursor, which is why several tests also check where it stops. The last
// two tests need no buffer: they cover the arithmetic on period indexes and order lists.
template <std::size_t N>
std::string chars(const std::array<char, N>& a) { return std::string(a.data(), a.size()); }

TEST(ProtrackerHeader, FieldsAtTheirOffsets) {
    Ramp d(protracker::kModHeaderBytes);
    Reader r = d.reader();
    const protracker::ModHeader h = protracker::readModHeader(r);
    EXPECT_EQ(h.title, d.text(0, 20));
    // Records are 30 bytes each after the 20-byte title, so the 31st starts at 920 and ends at
    // 950, where the song length follows. Checking the last record also catches a wrong record
    // size, which would add up over the thirty before it.
    const std::size_t last = 20 + 30 * 30;   // the 31st sample record
    const protracker::SampleRecord& s = h.samples[30];
    EXPECT_EQ(s.name, d.text(last, 22));
    EXPECT_EQ(s.lengthWords, d.be16(last + 22));
    // Shifting left by 4 and narrowing to a signed byte drops the high nibble and puts the low
    // nibble's top bit in the sign position; shifting back extends it. A stored 0x0D becomes 0xD0,
    // or -48, and then -3.
    EXPECT_EQ(s.finetune, static_cast<std::int8_t>(d.u8(last + 24) << 4) >> 4);
    EXPECT_EQ(s.volume, d.u8(last + 25));
    EXPECT_EQ(s.loopStartWords, d.be16(last + 26));
    EXPECT_EQ(s.loopLengthWords, d.be16(last + 28));
    EXPECT_EQ(h.songLength, d.u8(950));
    EXPECT_EQ(h.restartByte, d.u8(951));
    EXPECT_EQ(h.orders.front(), d.u8(952));
    EXPECT_EQ(h.orders.back(), d.u8(1079));
    EXPECT_EQ(chars(h.mark), d.text(1080, 4));
}

TEST(ProtrackerHeader, SoundtrackerFieldsAtTheirOffsets) {
    Ramp d(protracker::kSoundtrackerHeaderBytes);
    Reader r = d.reader();
    const protracker::SoundtrackerHeader h = protracker::readSoundtrackerHeader(r);
    EXPECT_EQ(h.title, d.text(0, 20));
    // With 15 records instead of 31 the last one starts at 440, and the fields after the samples
    // move down to 470. The orders end at byte 599, with no mark checked after them.
    const std::size_t last = 20 + 14 * 30;   // the 15th sample record
    const protracker::SampleRecord& s = h.samples[14];
    EXPECT_EQ(s.name, d.text(last, 22));
    EXPECT_EQ(s.lengthWords, d.be16(last + 22));
    // The raw byte is compared here, not the decoded nibble.
    EXPECT_EQ(s.finetuneByte, d.u8(last + 24));
    EXPECT_EQ(s.volume, d.u8(last + 25));
    EXPECT_EQ(s.loopStartWords, d.be16(last + 26));
    EXPECT_EQ(s.loopLengthWords, d.be16(last + 28));
    EXPECT_EQ(h.songLength, d.u8(470));
    EXPECT_EQ(h.restartByte, d.u8(471));
    EXPECT_EQ(h.orders.front(), d.u8(472));
    EXPECT_EQ(h.orders.back(), d.u8(599));
}

TEST(ProtrackerHeader, FinetuneIsTheSignedLowNibble) {
    for (const auto& [stored, finetune] : std::vector<std::pair<std::uint8_t, int>>{{0x00, 0}, {0x07, 7}, {0x08, -8},
                                                                                     {0x0F, -1}, {0xF3, 3}}) {
        Ramp d(protracker::kModSampleRecordBytes);
        // Byte 24 follows the 22-byte name and the 2-byte length.
        d.bytes()[24] = stored;
        Reader r = d.reader();
        const protracker::SampleRecord h = protracker::readSampleRecord(r);
        EXPECT_EQ(h.finetune, finetune) << int(stored);
        // The whole byte is kept beside the decoded value: 0xF3 gives finetune 3, but finetuneByte
        // still holds 0xF3.
        EXPECT_EQ(h.finetuneByte, stored);
    }
}

TEST(ProtrackerHeader, FinetuneAsTheTrackerStoredIt) {
    struct Case {
        std::uint8_t stored;
        protracker::StoredFinetune how;
        int finetune;
    };
    using enum protracker::StoredFinetune;
    // The same byte is read both ways. 0x0F is -1 as a nibble and 15 as a signed byte; 0x83 is 3
    // or -125; 0xF8 gives -8 either way.
    for (const Case c : {Case{0x0F, LowNibble, -1}, Case{0x0F, SignedByte, 15}, Case{0xF8, LowNibble, -8},
                         Case{0xF8, SignedByte, -8}, Case{0x83, LowNibble, 3}, Case{0x83, SignedByte, -125}}) {
        Ramp d(protracker::kShortSampleRecordBytes);
        d.bytes()[2] = c.stored;
        Reader r = d.reader();
        EXPECT_EQ(protracker::readShortSampleRecord(r, c.how).finetune, c.finetune) << int(c.stored);
    }
}

TEST(ProtrackerHeader, ShortRecordFieldsAtTheirOffsets) {
    Ramp d(protracker::kShortSampleRecordBytes);
    Reader r = d.reader();
    const protracker::SampleRecord s = protracker::readShortSampleRecord(r);
    EXPECT_EQ(s.lengthWords, d.be16(0));
    // No StoredFinetune is passed, so this expects the default to be the whole signed byte, unlike
    // the 30-byte record, whose default is the low nibble.
    EXPECT_EQ(s.finetune, d.s8(2));
    EXPECT_EQ(s.volume, d.u8(3));
    EXPECT_EQ(s.loopStartWords, d.be16(4));
    EXPECT_EQ(s.loopLengthWords, d.be16(6));
    EXPECT_TRUE(s.name.empty());
    EXPECT_EQ(r.tell(), protracker::kShortSampleRecordBytes);
}

// ChipTracker kept 20 characters of the name field and used the rest.
TEST(ProtrackerHeader, NameCutToTheBytesTheFormatKeeps) {
    Ramp d(protracker::kModSampleRecordBytes);
    Reader r = d.reader();
    const protracker::SampleRecord s = protracker::readSampleRecord(r, protracker::StoredFinetune::LowNibble, 20);
    EXPECT_EQ(s.name, d.text(0, 20));
    // The length still comes from byte 22: a shorter name must not pull the later fields forward,
    // so the two bytes after it are skipped.
    EXPECT_EQ(s.lengthWords, d.be16(22));
    EXPECT_EQ(r.tell(), protracker::kModSampleRecordBytes);
}

TEST(ProtrackerHeader, CutOffRecordReadsAsZeros) {
    Ramp d(23);   // the name and one byte of the length
    Reader r = d.reader();
    const protracker::SampleRecord s = protracker::readSampleRecord(r);
    EXPECT_EQ(s.name, d.text(0, 22));
    // The byte that is present is the high half of a big-endian word, and the missing low half
    // counts as zero.
    EXPECT_EQ(s.lengthWords, d.u8(22) << 8);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.loopLengthWords, 0);
    EXPECT_TRUE(r.shortRead());
}

// A Protracker 3 IFF file holds its MOD body inside a chunk.
TEST(ProtrackerHeader, ReadsAtTheCursor) {
    Ramp d(8 + protracker::kModHeaderBytes);
    Reader r = d.reader();
    r.seek(8);
    const protracker::ModHeader h = protracker::readModHeader(r);
    EXPECT_EQ(h.title, d.text(8, 20));
    EXPECT_EQ(chars(h.mark), d.text(8 + 1080, 4));
    // The cursor has to end one header past its start, at 8 + 1084 = 1092, so that a caller can
    // read on from there.
    EXPECT_EQ(r.tell(), 8u + protracker::kModHeaderBytes);
}

TEST(ProtrackerHeader, NoteFromPeriodIndex) {
    EXPECT_EQ(protracker::noteFromIndex(0), 0);
    EXPECT_EQ(protracker::noteFromIndex(-3), 0);
    // Indexes count from 1 and notes are the index plus 36, so 60 gives 96. Zero and negative
    // indexes mean no note.
    EXPECT_EQ(protracker::noteFromIndex(1), 37);
    EXPECT_EQ(protracker::noteFromIndex(36), 72);
    EXPECT_EQ(protracker::noteFromIndex(60), 96);
    EXPECT_EQ(protracker::noteFromIndex(61), 0);   // past the note range
}

TEST(ProtrackerHeader, PatternCountAndPlausibleOrders) {
    const std::vector<std::uint8_t> orders = {3, 1, 9, 0};
    // The count is the highest order among the first songLength entries, plus one: the first two,
    // 3 and 1, give 4, while four entries reach the 9 and give 10. A length of zero or less still
    // gives one pattern.
    EXPECT_EQ(protracker::patternCountFromOrders(orders, 2), 4);
    EXPECT_EQ(protracker::patternCountFromOrders(orders, 4), 10);
    EXPECT_EQ(protracker::patternCountFromOrders(orders, 99), 10);   // no further than the orders go
    EXPECT_EQ(protracker::patternCountFromOrders(orders, 0), 1);
    EXPECT_EQ(protracker::patternCountFromOrders(orders, -1), 1);

    EXPECT_TRUE(protracker::ordersPlausible(orders, 4, 10));
    EXPECT_FALSE(protracker::ordersPlausible(orders, 4, 9));    // order 9 names no pattern
    EXPECT_TRUE(protracker::ordersPlausible(orders, 2, 4));     // unplayed orders do not count
    EXPECT_FALSE(protracker::ordersPlausible(orders, 0, 10));
    EXPECT_FALSE(protracker::ordersPlausible(orders, 5, 10));   // longer than the list
    const std::vector<std::uint8_t> full(200, 0);
    // The list is long enough and its orders are valid, so only the length of 129 can fail here;
    // the header holds 128 orders.
    EXPECT_FALSE(protracker::ordersPlausible(full, 129, 1));
}

}  // namespace
}  // namespace trv
