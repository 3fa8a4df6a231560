// The S3M record readers: each takes exactly its record's bytes, puts
// every field it names where the format has it, and reads a record cut off
// by the file's end as zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/screamtracker/s3m_records.h"
#include "support/record_ramp.h"
#include "support/record_size.h"

namespace trv {
namespace {

using test::chars;
using test::Ramp;
using test::RecordCase;

// Both instrument cases share one reader and one size. Byte 0 of the record picks the sample or
// the AdLib layout, so each case sets it to make sure that either branch takes kInstrumentBytes in
// full.
std::vector<RecordCase> recordCases() {
    // Returns a closure that patches one byte of the raw record. It captures by value because it
    // runs after setU8 has returned.
    const auto setU8 = [](std::size_t at, std::uint8_t v) {
        return [at, v](std::vector<std::uint8_t>& b) { b.at(at) = v; };
    };
    return {
        {"S3mFile", s3m::kFileHeaderBytes, [](Reader& r) { s3m::readFileHeader(r); }},
        {"S3mSampleInstrument", s3m::kInstrumentBytes, [](Reader& r) { s3m::readInstrumentHeader(r); }, setU8(0, 1)},
        {"S3mAdlibInstrument", s3m::kInstrumentBytes, [](Reader& r) { s3m::readInstrumentHeader(r); }, setU8(0, 2)},
    };
}

TRV_RECORD_SIZE_TESTS(S3mRecordSize, recordCases());

// The expected values come from the same bytes at literal offsets, so a field read from the wrong
// place or in the wrong width shows up as a mismatch.
TEST(S3mRecords, FieldsAtTheirOffsets) {
    Ramp d(s3m::kFileHeaderBytes);
    Reader r = d.reader();
    const s3m::FileHeader h = s3m::readFileHeader(r);
    EXPECT_EQ(h.title, d.text(0, 28));
    EXPECT_EQ(h.orderCount, d.le16(32));
    EXPECT_EQ(h.instrumentCount, d.le16(34));
    EXPECT_EQ(h.patternCount, d.le16(36));
    EXPECT_EQ(h.flags, d.le16(38));
    EXPECT_EQ(h.createdWith, d.le16(40));
    EXPECT_EQ(h.sampleFormat, d.le16(42));
    EXPECT_EQ(chars(h.signature), d.text(44, 4));
    EXPECT_EQ(h.initialSpeed, d.u8(49));
    EXPECT_EQ(h.initialTempo, d.u8(50));
    EXPECT_EQ(h.masterVolume, d.u8(51));
    EXPECT_EQ(h.defaultPan, d.u8(53));
    // Checking both ends, offsets 64 and 95, fixes the start of the array and its length of 32
    // bytes.
    EXPECT_EQ(h.channelSettings.front(), d.u8(64));
    EXPECT_EQ(h.channelSettings.back(), d.u8(95));
}

TEST(S3mRecords, SampleAndAdlibInstrumentFields) {
    for (const std::uint8_t type : {1, 2}) {
        SCOPED_TRACE(int(type));
        Ramp d(s3m::kInstrumentBytes);
        // The type has to be in place before the read, since it decides how the bytes from 16 on
        // are taken.
        d.bytes()[0] = type;
        Reader r = d.reader();
        const s3m::InstrumentHeader h = s3m::readInstrumentHeader(r);
        EXPECT_EQ(h.type, type);
        EXPECT_EQ(h.adlib(), type == 2);
        EXPECT_EQ(h.dataParagraph, d.le16(14));
        // Offsets 16 to 27 depend on the type: eleven register bytes at 16 to 26 for AdLib, three
        // 32-bit values for a sample. An AdLib length of 0 shows that registers are not taken for
        // a sample size.
        if (h.adlib()) {
            EXPECT_EQ(h.registers.front(), d.u8(16));
            EXPECT_EQ(h.registers.back(), d.u8(26));
            EXPECT_EQ(h.length, 0u);
        } else {
            EXPECT_EQ(h.length, d.le32(16));
            EXPECT_EQ(h.loopStart, d.le32(20));
            EXPECT_EQ(h.loopEnd, d.le32(24));
        }
        EXPECT_EQ(h.volume, d.u8(28));
        EXPECT_EQ(h.flags, d.u8(31));
        // All 32 bits of the rate, within int.
        EXPECT_EQ(static_cast<std::uint32_t>(h.c4Rate), std::min<std::uint32_t>(static_cast<std::uint32_t>(d.le32(32)), s3m::kMaxC4Rate));
        EXPECT_EQ(h.name, d.text(48, 28));
        EXPECT_EQ(chars(h.signature), d.text(76, 4));
    }
}
}  // namespace
}  // namespace trv
