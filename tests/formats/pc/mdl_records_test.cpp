// The Digitrakker record readers: each takes exactly its record's bytes
// (the variable ones as many as their counts say), reads every field from
// its offset, and reads a record cut off by the end as zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/pc/mdl_records.h"
#include "support/record_ramp.h"
#include "support/record_size.h"

namespace trv {
namespace {

using test::Ramp;
using test::RecordCase;

// Pairs each reader with the number of bytes it must take from a ramp, for the size tests below.
// The ramp also supplies the counts: where a record's length depends on a count byte, the expected
// size is worked out from the ramp byte at that offset, which is what the reader finds there.
std::vector<RecordCase> recordCases() {
    // A ramp of at + 1 bytes is just long enough to contain byte at; the sizes rely on that byte
    // being the same in a longer ramp.
    const auto rampByte = [](std::size_t at) { return static_cast<std::size_t>(Ramp(at + 1).u8(at)); };
    return {
        // The ramp's song length (bytes 52, 53) is beyond 256 orders: 256 are read.
        {"MdlInfo", mdl::kInfoFixedBytes + 256, [](Reader& r) { mdl::readInfoRecord(r); }},
        {"MdlLaterPattern", mdl::kLaterPatternHeadBytes + 2 * rampByte(0), [](Reader& r) { mdl::readLaterPattern(r); }},
        {"MdlEarlierPattern", 64, [](Reader& r) { mdl::readEarlierPattern(r); }},
        {"MdlInstrument", mdl::kInstrumentHeadBytes + mdl::kInstrumentSampleBytes * rampByte(1),
         [](Reader& r) { mdl::readInstrumentRecord(r); }},
        {"MdlLaterSample", mdl::kLaterSampleInfoBytes, [](Reader& r) { mdl::readLaterSampleInfo(r); }},
        {"MdlEarlierSample", mdl::kEarlierSampleInfoBytes, [](Reader& r) { mdl::readEarlierSampleInfo(r); }},
        {"MdlEnvelope", mdl::kEnvelopeBytes, [](Reader& r) { mdl::readEnvelopeRecord(r); }},
    };
}

TRV_RECORD_SIZE_TESTS(MdlRecordSize, recordCases());

TEST(MdlRecords, FieldsAtTheirOffsets) {
    // The 256 orders start at byte 91, so the record takes 347 bytes and 400 cover it.
    Ramp d(400);
    Reader r = d.reader();
    const mdl::InfoRecord h = mdl::readInfoRecord(r);
    EXPECT_EQ(h.songName, d.text(0, 32));
    EXPECT_EQ(h.composer, d.text(32, 20));
    EXPECT_EQ(h.songLength, d.le16(52));
    EXPECT_EQ(h.restartPosition, d.le16(54));
    EXPECT_EQ(h.speed, d.u8(57));
    EXPECT_EQ(h.tempo, d.u8(58));
    EXPECT_EQ(h.channelSettings.front(), d.u8(59));
    EXPECT_EQ(h.channelSettings.back(), d.u8(90));
    ASSERT_EQ(h.orders.size(), 256u);
    EXPECT_EQ(h.orders.front(), d.u8(91));

    d = Ramp(100);
    Reader ri = d.reader();
    const mdl::InstrumentRecord ins = mdl::readInstrumentRecord(ri);
    EXPECT_EQ(ins.number, d.u8(0));
    // Asserted because the checks below index into the list. The first two entries, bytes 34 to
    // 61, lie within the 100-byte ramp.
    ASSERT_EQ(ins.samples.size(), static_cast<std::size_t>(d.u8(1)));
    EXPECT_EQ(ins.name, d.text(2, 32));
    const mdl::InstrumentSample& s = ins.samples[0];
    EXPECT_EQ(s.sampleNumber, d.u8(34));
    EXPECT_EQ(s.volume, d.u8(36));
    EXPECT_EQ(s.volumeEnvelope, d.u8(37));
    EXPECT_EQ(s.pan, d.u8(38));
    EXPECT_EQ(s.panEnvelope, d.u8(39));
    EXPECT_EQ(s.fadeout, d.le16(40));
    EXPECT_EQ(s.vibratoRate, d.u8(42));
    EXPECT_EQ(s.vibratoDepth, d.u8(43));
    EXPECT_EQ(s.vibratoSweep, d.u8(44));
    EXPECT_EQ(s.vibratoWaveform, d.u8(45));
    // The second entry starts 14 bytes after the first, 34 + 14 = 48, so this checks the stride
    // between entries.
    EXPECT_EQ(ins.samples[1].sampleNumber, d.u8(48));

    d = Ramp(mdl::kLaterSampleInfoBytes);
    Reader rl = d.reader();
    const mdl::SampleInfo later = mdl::readLaterSampleInfo(rl);
    EXPECT_EQ(later.number, d.u8(0));
    EXPECT_EQ(later.name, d.text(1, 32));
    EXPECT_EQ(later.rate, d.le32(41));
    EXPECT_EQ(later.length, d.le32(45));
    EXPECT_EQ(later.loopStart, d.le32(49));
    EXPECT_EQ(later.loopLength, d.le32(53));
    EXPECT_EQ(later.flags, d.u8(58));

    d = Ramp(mdl::kEarlierSampleInfoBytes);
    Reader re = d.reader();
    const mdl::SampleInfo earlier = mdl::readEarlierSampleInfo(re);
    // The rate takes two bytes here against four in the later layout, so the length moves from 45
    // to 43 and the fields after it shift by two as well.
    EXPECT_EQ(earlier.rate, static_cast<std::uint32_t>(d.le16(41)));
    EXPECT_EQ(earlier.length, d.le32(43));
    EXPECT_EQ(earlier.loopStart, d.le32(47));
    EXPECT_EQ(earlier.loopLength, d.le32(51));
    EXPECT_EQ(earlier.volume, d.u8(55));
    EXPECT_EQ(earlier.flags, d.u8(56));

    d = Ramp(mdl::kEnvelopeBytes);
    Reader rv = d.reader();
    const mdl::EnvelopeRecord e = mdl::readEnvelopeRecord(rv);
    EXPECT_EQ(e.steps[0], d.u8(1));
    EXPECT_EQ(e.values[0], d.u8(2));
    // Steps and values alternate from byte 1: step i is at 1 + 2i and value i at 2 + 2i, so the
    // last pair, i = 14, is at 29 and 30.
    EXPECT_EQ(e.steps[14], d.u8(29));
    EXPECT_EQ(e.values[14], d.u8(30));
    EXPECT_EQ(e.sustain, d.u8(31));
    EXPECT_EQ(e.loop, d.u8(32));
}
}  // namespace
}  // namespace trv
