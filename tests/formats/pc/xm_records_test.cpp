// The XM record readers: each takes exactly its record's bytes (the
// pattern header and the instrument header as many as the version and the
// sample count say), puts every field it names where the format has it,
// and reads a record cut off by the file's end as zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/pc/xm_records.h"
#include "support/record_ramp.h"
#include "support/record_size.h"

namespace trv {
namespace {

using test::chars;
using test::Ramp;
using test::RecordCase;

// Each row gives a name, the number of bytes the reader must take and the call that reads the
// record. An optional last entry changes the input bytes first, for records whose length depends
// on their own contents.
std::vector<RecordCase> recordCases() {
    // Clears both bytes of a 16-bit field. The offset is captured by value because the returned
    // function outlives this call, and at() throws if the offset lies outside the record.
    const auto zeroU16 = [](std::size_t at) {
        return [at](std::vector<std::uint8_t>& b) { b.at(at) = b.at(at + 1) = 0; };
    };
    // The pattern header is 9 bytes with a 16-bit row count and 8 with the older one-byte count.
    // The instrument header ends early when the sample count at offset 27 is 0, which is why that
    // row clears the field.
    return {
        {"XmFile", xm::kFileHeaderBytes, [](Reader& r) { xm::readFileHeader(r); }},
        {"XmPattern", 9, [](Reader& r) { xm::readPatternHeader(r, 0x0104); }},
        {"XmPatternBefore103", 8, [](Reader& r) { xm::readPatternHeader(r, 0x0102); }},
        {"XmInstrument", xm::kInstrumentHeaderBytes, [](Reader& r) { xm::readInstrumentHeader(r); }},
        {"XmInstrumentWithoutSamples", xm::kInstrumentHeadBytes, [](Reader& r) { xm::readInstrumentHeader(r); },
         zeroU16(27)},
        {"XmSample", xm::kSampleHeaderBytes, [](Reader& r) { xm::readSampleHeader(r); }},
    };
}

TRV_RECORD_SIZE_TESTS(XmRecordSize, recordCases());

TEST(XmRecords, FileHeaderFieldsAtTheirOffsets) {
    // Expected values are taken from the same bytes at fixed offsets, so a field read from a wrong
    // place or with a wrong width shows up as a different number.
    Ramp d(xm::kFileHeaderBytes);
    Reader r = d.reader();
    const xm::FileHeader h = xm::readFileHeader(r);
    EXPECT_EQ(h.signature, d.text(0, 17));
    EXPECT_EQ(h.title, d.text(17, 20));
    // The title ends at byte 36 and the tracker name starts at 38; the reader has to step over
    // byte 37 between them.
    EXPECT_EQ(h.trackerName, d.text(38, 20));
    EXPECT_EQ(h.version, d.le16(58));
    EXPECT_EQ(h.headerSize, d.le32(60));
    EXPECT_EQ(h.songLength, d.le16(64));
    EXPECT_EQ(h.restartPosition, d.le16(66));
    EXPECT_EQ(h.channelCount, d.le16(68));
    EXPECT_EQ(h.patternCount, d.le16(70));
    EXPECT_EQ(h.instrumentCount, d.le16(72));
    EXPECT_EQ(h.flags, d.le16(74));
    EXPECT_EQ(h.initialSpeed, d.le16(76));
    EXPECT_EQ(h.initialTempo, d.le16(78));
    EXPECT_EQ(h.orders.front(), d.u8(80));
    // The order table is 256 entries long, bytes 80 to 335, whatever the song length says.
    EXPECT_EQ(h.orders.back(), d.u8(335));
}

TEST(XmRecords, PatternHeaderRowsByVersion) {
    Ramp d(9);
    Reader wide = d.reader();
    const xm::PatternHeader h = xm::readPatternHeader(wide, 0x0104);
    EXPECT_EQ(h.headerLength, d.le32(0));
    EXPECT_EQ(h.packing, d.u8(4));
    EXPECT_EQ(h.rows, d.le16(5));
    EXPECT_EQ(h.packedSize, d.le16(7));
    // A new reader starts again at byte 0, so both versions are read from the same data.
    Reader narrow = d.reader();
    const xm::PatternHeader old = xm::readPatternHeader(narrow, 0x0102);
    // The older header stores the row count minus one in a single byte, which also moves the
    // packed size from offset 7 to 6.
    EXPECT_EQ(old.rows, d.u8(5) + 1);
    EXPECT_EQ(old.packedSize, d.le16(6));
}

TEST(XmRecords, InstrumentHeaderFieldsAtTheirOffsets) {
    Ramp d(xm::kInstrumentHeaderBytes);
    Reader r = d.reader();
    const xm::InstrumentHeader h = xm::readInstrumentHeader(r);
    EXPECT_EQ(h.size, d.le32(0));
    EXPECT_EQ(h.name, d.text(4, 22));
    EXPECT_EQ(h.type, d.u8(26));
    EXPECT_EQ(h.sampleCount, d.le16(27));
    EXPECT_EQ(h.sampleHeaderSize, d.le32(29));
    EXPECT_EQ(h.keyMap.front(), d.u8(33));
    // The key map has 96 entries, bytes 33 to 128, one per key.
    EXPECT_EQ(h.keyMap.back(), d.u8(128));
    EXPECT_EQ(h.volumeEnvelope.points.front().x, d.le16(129));
    EXPECT_EQ(h.volumeEnvelope.points.front().y, static_cast<std::int16_t>(d.le16(131)));
    // Each envelope has 12 points of 4 bytes, x before y. The last y is therefore at 129 + 44 + 2
    // = 175, and the pan points follow at 177. The y values are signed.
    EXPECT_EQ(h.volumeEnvelope.points.back().y, static_cast<std::int16_t>(d.le16(129 + 11 * 4 + 2)));
    EXPECT_EQ(h.panEnvelope.points.front().x, d.le16(177));
    // The two envelopes interleave here: both point counts come first, then the three positions of
    // the volume envelope, then those of the pan envelope, then both flag bytes.
    EXPECT_EQ(h.volumeEnvelope.pointCount, d.u8(225));
    EXPECT_EQ(h.panEnvelope.pointCount, d.u8(226));
    EXPECT_EQ(h.volumeEnvelope.sustainPoint, d.u8(227));
    EXPECT_EQ(h.volumeEnvelope.loopStart, d.u8(228));
    EXPECT_EQ(h.volumeEnvelope.loopEnd, d.u8(229));
    EXPECT_EQ(h.panEnvelope.sustainPoint, d.u8(230));
    EXPECT_EQ(h.panEnvelope.loopStart, d.u8(231));
    EXPECT_EQ(h.panEnvelope.loopEnd, d.u8(232));
    EXPECT_EQ(h.volumeEnvelope.flags, d.u8(233));
    EXPECT_EQ(h.panEnvelope.flags, d.u8(234));
    EXPECT_EQ(h.vibratoType, d.u8(235));
    EXPECT_EQ(h.vibratoSweep, d.u8(236));
    EXPECT_EQ(h.vibratoDepth, d.u8(237));
    EXPECT_EQ(h.vibratoRate, d.u8(238));
    EXPECT_EQ(h.fadeout, d.le16(239));
}

TEST(XmRecords, SampleHeaderFieldsAtTheirOffsets) {
    Ramp d(xm::kSampleHeaderBytes);
    Reader r = d.reader();
    const xm::SampleHeader h = xm::readSampleHeader(r);
    EXPECT_EQ(h.length, d.le32(0));
    EXPECT_EQ(h.loopStart, d.le32(4));
    EXPECT_EQ(h.loopLength, d.le32(8));
    EXPECT_EQ(h.volume, d.u8(12));
    // Finetune and relative note are signed bytes, since both can lower the pitch; volume, type
    // and pan around them are unsigned.
    EXPECT_EQ(h.finetune, d.s8(13));
    EXPECT_EQ(h.type, d.u8(14));
    EXPECT_EQ(h.pan, d.u8(15));
    EXPECT_EQ(h.relativeNote, d.s8(16));
    EXPECT_EQ(h.packing, d.u8(17));
    EXPECT_EQ(h.name, d.text(18, 22));
}
}  // namespace
}  // namespace trv
