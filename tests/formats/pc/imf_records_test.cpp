// The Imago Orpheus record readers: each takes exactly its record's bytes,
// reads every field from its offset, and reads a record cut off by the end
// as zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/pc/imf_records.h"
#include "support/record_ramp.h"
#include "support/record_size.h"

namespace trv {
namespace {

using test::Ramp;
using test::RecordCase;

// Checks the record readers against generated bytes. The table pairs each reader with the size its
// record must have, for the shared size tests; the offsets test then reads three of the records
// from a Ramp and takes each expected value from that same Ramp at a literal offset. A field read
// from the wrong place therefore shows up as a mismatch.
std::vector<RecordCase> recordCases() {
    return {
        {"ImfFile", imf::kFileHeaderBytes, [](Reader& r) { imf::readFileHeader(r); }},
        {"ImfPattern", imf::kPatternHeaderBytes, [](Reader& r) { imf::readPatternHeader(r); }},
        {"ImfInstrument", imf::kInstrumentBytes, [](Reader& r) { imf::readInstrumentRecord(r); }},
        {"ImfSample", imf::kSampleHeaderBytes, [](Reader& r) { imf::readSampleHeader(r); }},
    };
}

TRV_RECORD_SIZE_TESTS(ImfRecordSize, recordCases());

TEST(ImfRecords, FieldsAtTheirOffsets) {
    Ramp d(imf::kFileHeaderBytes);
    Reader r = d.reader();
    const imf::FileHeader h = imf::readFileHeader(r);
    EXPECT_EQ(h.songName, d.text(0, 32));
    EXPECT_EQ(h.orderCount, d.le16(32));
    EXPECT_EQ(h.patternCount, d.le16(34));
    EXPECT_EQ(h.instrumentCount, d.le16(36));
    EXPECT_EQ(h.flags, d.le16(38));
    EXPECT_EQ(h.initialSpeed, d.u8(48));
    EXPECT_EQ(h.initialTempo, d.u8(49));
    EXPECT_EQ(h.signature, d.text(60, 4));
    // The last of 32 channel entries checks the 16-byte stride: 64 + 31 * 16 = 560, so the entry
    // ends at 576, where the order list starts.
    EXPECT_EQ(h.channels[31].name, d.text(64 + 31 * 16, 12));
    EXPECT_EQ(h.channels[31].chorus, d.u8(64 + 31 * 16 + 12));
    EXPECT_EQ(h.channels[31].reverb, d.u8(64 + 31 * 16 + 13));
    EXPECT_EQ(h.channels[31].pan, d.u8(64 + 31 * 16 + 14));
    EXPECT_EQ(h.channels[31].status, d.u8(64 + 31 * 16 + 15));
    // First and last entry pin the list to 256 bytes, 576 to 831.
    EXPECT_EQ(h.orders.front(), d.u8(576));
    EXPECT_EQ(h.orders.back(), d.u8(831));

    // Each record starts at offset 0 of its own Ramp, so a new Reader is needed too.
    d = Ramp(imf::kInstrumentBytes);
    Reader ri = d.reader();
    const imf::InstrumentRecord ins = imf::readInstrumentRecord(ri);
    EXPECT_EQ(ins.name, d.text(0, 32));
    // Bytes 32 to 127 are 96 keys.
    EXPECT_EQ(ins.keyMap.front(), d.u8(32));
    EXPECT_EQ(ins.keyMap.back(), d.u8(127));
    EXPECT_EQ(ins.volumePoints[0].x, d.le16(160));
    // Points take four bytes, x then y: point 15 starts at 160 + 15 * 4 = 220, its y at 222. The y
    // is signed, hence the cast.
    EXPECT_EQ(ins.volumePoints[15].y, static_cast<std::int16_t>(d.le16(222)));
    EXPECT_EQ(ins.volumePointCount, d.u8(352));
    EXPECT_EQ(ins.volumeSustain, d.u8(353));
    EXPECT_EQ(ins.volumeLoopStart, d.u8(354));
    EXPECT_EQ(ins.volumeLoopEnd, d.u8(355));
    EXPECT_EQ(ins.volumeFlags, d.u8(356));
    EXPECT_EQ(ins.fadeout, d.le16(376));
    EXPECT_EQ(ins.sampleCount, d.le16(378));
    EXPECT_EQ(ins.signature, d.text(380, 4));

    d = Ramp(imf::kSampleHeaderBytes);
    Reader rs = d.reader();
    const imf::SampleHeader s = imf::readSampleHeader(rs);
    EXPECT_EQ(s.fileName, d.text(0, 13));
    EXPECT_EQ(s.length, d.le32(16));
    EXPECT_EQ(s.loopStart, d.le32(20));
    EXPECT_EQ(s.loopEnd, d.le32(24));
    EXPECT_EQ(s.middleCRate, d.le32(28));
    EXPECT_EQ(s.volume, d.u8(32));
    EXPECT_EQ(s.pan, d.u8(33));
    EXPECT_EQ(s.flags, d.u8(48));
}
}  // namespace
}  // namespace trv
