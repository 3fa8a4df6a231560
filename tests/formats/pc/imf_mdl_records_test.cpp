// The record readers of the Imago Orpheus and Digitrakker formats: each
// takes exactly its record's bytes (the variable ones as many as their
// counts say), reads every field from its offset, and reads a record cut
// off by the end as zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/pc/imf_records.h"
#include "formats/pc/mdl_records.h"

namespace trv {
namespace {

// Every offset holds a different printable byte, so a field read from the
// wrong place shows.
std::vector<std::uint8_t> ramp(std::size_t size) {
    // The values run from 33 to 121 and then start again, so offsets 0 and 89 both hold 33. No
    // byte is zero or a space, so a text field has nothing at which it could end early or be
    // trimmed.
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(33 + i % 89);
    return b;
}
// Low byte first: offsets 52 and 53 of a ramp hold 85 and 86, which gives 85 + 86 * 256 = 22101.
// at() throws for an offset past the end, so a wrong offset in a test fails it and does not read
// foreign memory.
int le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Both halves are made unsigned before the shift, so a high half of 0x8000 or more cannot run
    // into the sign bit of an int.
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
// Takes exactly n bytes with no trimming, so a reader that drops or adds a character fails the
// comparison.
std::string text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

struct RecordCase {
    std::string name;
    std::size_t size;   // for the ramp's bytes (counts included)
    // The readers return different record types. Wrapping each in a function that drops its result
    // lets one table and one pair of tests serve them together.
    std::function<void(Reader&)> read;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of RecordCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

std::vector<RecordCase> cases() {
    // Foretells the count that a reader will find in the ramp, so it must use the same formula as
    // ramp(). The later pattern finds 33 at offset 0 and takes 2 * 33 bytes after its head; the
    // instrument finds 34 at offset 1 and takes 34 sample entries.
    const auto rampByte = [](std::size_t at) { return static_cast<std::size_t>(33 + at % 89); };
    return {
        {"ImfFile", imf::kFileHeaderBytes, [](Reader& r) { imf::readFileHeader(r); }},
        {"ImfPattern", imf::kPatternHeaderBytes, [](Reader& r) { imf::readPatternHeader(r); }},
        {"ImfInstrument", imf::kInstrumentBytes, [](Reader& r) { imf::readInstrumentRecord(r); }},
        {"ImfSample", imf::kSampleHeaderBytes, [](Reader& r) { imf::readSampleHeader(r); }},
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

// Holds no state; it only ties the two tests below to the parameter type.
class ImfMdlRecordSize : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ImfMdlRecordSize, TakesExactlyItsBytes) {
    const RecordCase& c = GetParam();
    // The 16 bytes after the record let a reader that takes too much move past c.size, where the
    // position check catches it.
    const auto data = ramp(c.size + 16);
    Reader r(data);
    c.read(r);
    EXPECT_EQ(r.tell(), c.size);
    EXPECT_FALSE(r.shortRead());
}

TEST_P(ImfMdlRecordSize, StopsAtTheEndOfACutRecord) {
    const RecordCase& c = GetParam();
    auto data = ramp(c.size);
    // One missing byte is the smallest cut. The counts lie near the start of their records, so a
    // variable record still asks for its full size and meets the end on its last byte.
    data.resize(c.size - 1);
    Reader r(data);
    c.read(r);
    EXPECT_EQ(r.tell(), c.size - 1);
    EXPECT_TRUE(r.shortRead());
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Records, ImfMdlRecordSize, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ImfRecords, FieldsAtTheirOffsets) {
    auto d = ramp(imf::kFileHeaderBytes);
    Reader r(d);
    const imf::FileHeader h = imf::readFileHeader(r);
    EXPECT_EQ(h.songName, text(d, 0, 32));
    EXPECT_EQ(h.orderCount, le16(d, 32));
    EXPECT_EQ(h.patternCount, le16(d, 34));
    EXPECT_EQ(h.instrumentCount, le16(d, 36));
    EXPECT_EQ(h.flags, le16(d, 38));
    EXPECT_EQ(h.initialSpeed, d[48]);
    EXPECT_EQ(h.initialTempo, d[49]);
    EXPECT_EQ(h.signature, text(d, 60, 4));
    // Channel settings take 16 bytes each from offset 64. Checking the last of the 32 proves both
    // the step and the count, and it ends at 575, right before the orders.
    EXPECT_EQ(h.channels[31].used, d[64 + 31 * 16 + 12]);
    EXPECT_EQ(h.channels[31].pan, d[64 + 31 * 16 + 13]);
    EXPECT_EQ(h.channels[31].chorus, d[64 + 31 * 16 + 14]);
    EXPECT_EQ(h.channels[31].reverb, d[64 + 31 * 16 + 15]);
    EXPECT_EQ(h.orders.front(), d[576]);
    EXPECT_EQ(h.orders.back(), d[831]);

    d = ramp(imf::kInstrumentBytes);
    Reader ri(d);
    const imf::InstrumentRecord ins = imf::readInstrumentRecord(ri);
    EXPECT_EQ(ins.name, text(d, 0, 32));
    EXPECT_EQ(ins.keyMap.front(), d[32]);
    EXPECT_EQ(ins.keyMap.back(), d[127]);
    EXPECT_EQ(ins.volumePoints[0].x, le16(d, 160));
    // Points are pairs of 16-bit values, so the y of the last one is at 160 + 15 * 4 + 2 = 222. It
    // is compared as a signed number.
    EXPECT_EQ(ins.volumePoints[15].y, static_cast<std::int16_t>(le16(d, 222)));
    EXPECT_EQ(ins.volumePointCount, d[352]);
    EXPECT_EQ(ins.volumeSustain, d[353]);
    EXPECT_EQ(ins.volumeLoopStart, d[354]);
    EXPECT_EQ(ins.volumeLoopEnd, d[355]);
    EXPECT_EQ(ins.volumeFlags, d[356]);
    EXPECT_EQ(ins.fadeout, le16(d, 376));
    EXPECT_EQ(ins.sampleCount, le16(d, 378));
    EXPECT_EQ(ins.signature, text(d, 380, 4));

    d = ramp(imf::kSampleHeaderBytes);
    Reader rs(d);
    const imf::SampleHeader s = imf::readSampleHeader(rs);
    EXPECT_EQ(s.fileName, text(d, 0, 13));
    EXPECT_EQ(s.length, le32(d, 16));
    EXPECT_EQ(s.loopStart, le32(d, 20));
    EXPECT_EQ(s.loopEnd, le32(d, 24));
    EXPECT_EQ(s.middleCRate, le32(d, 28));
    EXPECT_EQ(s.volume, d[32]);
    EXPECT_EQ(s.pan, d[33]);
    EXPECT_EQ(s.flags, d[48]);
}

TEST(MdlRecords, FieldsAtTheirOffsets) {
    // 400 bytes are more than the 91 + 256 = 347 that the record takes, so no field here comes
    // from a short read.
    auto d = ramp(400);
    Reader r(d);
    const mdl::InfoRecord h = mdl::readInfoRecord(r);
    EXPECT_EQ(h.songName, text(d, 0, 32));
    EXPECT_EQ(h.composer, text(d, 32, 20));
    // The stored length of 22101 is kept as read; only the list of orders is held to 256.
    EXPECT_EQ(h.songLength, le16(d, 52));
    EXPECT_EQ(h.restartPosition, le16(d, 54));
    EXPECT_EQ(h.speed, d[57]);
    EXPECT_EQ(h.tempo, d[58]);
    EXPECT_EQ(h.channelSettings.front(), d[59]);
    EXPECT_EQ(h.channelSettings.back(), d[90]);
    ASSERT_EQ(h.orders.size(), 256u);
    EXPECT_EQ(h.orders.front(), d[91]);

    d = ramp(100);
    // The count of 34 samples asks for 34 + 34 * 14 = 510 bytes, more than the 100 given. The list
    // still gets its 34 entries, and the two checked below lie whole within the data.
    Reader ri(d);
    const mdl::InstrumentRecord ins = mdl::readInstrumentRecord(ri);
    EXPECT_EQ(ins.number, d[0]);
    ASSERT_EQ(ins.samples.size(), static_cast<std::size_t>(d[1]));
    EXPECT_EQ(ins.name, text(d, 2, 32));
    const mdl::InstrumentSample& s = ins.samples[0];
    EXPECT_EQ(s.sampleNumber, d[34]);
    EXPECT_EQ(s.volume, d[36]);
    EXPECT_EQ(s.volumeEnvelope, d[37]);
    EXPECT_EQ(s.pan, d[38]);
    EXPECT_EQ(s.panEnvelope, d[39]);
    EXPECT_EQ(s.fadeout, le16(d, 40));
    EXPECT_EQ(s.vibratoRate, d[42]);
    EXPECT_EQ(s.vibratoDepth, d[43]);
    EXPECT_EQ(s.vibratoSweep, d[44]);
    EXPECT_EQ(s.vibratoWaveform, d[45]);
    // The second entry starts 14 bytes after the first, which shows the step between entries.
    EXPECT_EQ(ins.samples[1].sampleNumber, d[48]);

    d = ramp(mdl::kLaterSampleInfoBytes);
    Reader rl(d);
    const mdl::SampleInfo later = mdl::readLaterSampleInfo(rl);
    EXPECT_EQ(later.number, d[0]);
    EXPECT_EQ(later.name, text(d, 1, 32));
    EXPECT_EQ(later.rate, le32(d, 41));
    EXPECT_EQ(later.length, le32(d, 45));
    EXPECT_EQ(later.loopStart, le32(d, 49));
    EXPECT_EQ(later.loopLength, le32(d, 53));
    EXPECT_EQ(later.flags, d[58]);

    d = ramp(mdl::kEarlierSampleInfoBytes);
    Reader re(d);
    const mdl::SampleInfo earlier = mdl::readEarlierSampleInfo(re);
    // The earlier format stores the rate in 16 bits where the later one uses 32, so the length and
    // loop fields after it lie two bytes lower: the length at 43, not 45.
    EXPECT_EQ(earlier.rate, static_cast<std::uint32_t>(le16(d, 41)));
    EXPECT_EQ(earlier.length, le32(d, 43));
    EXPECT_EQ(earlier.loopStart, le32(d, 47));
    EXPECT_EQ(earlier.loopLength, le32(d, 51));
    EXPECT_EQ(earlier.volume, d[55]);
    EXPECT_EQ(earlier.flags, d[56]);

    d = ramp(mdl::kEnvelopeBytes);
    Reader rv(d);
    const mdl::EnvelopeRecord e = mdl::readEnvelopeRecord(rv);
    EXPECT_EQ(e.steps[0], d[1]);
    EXPECT_EQ(e.values[0], d[2]);
    // Fifteen pairs of step and value start at offset 1, so the last pair is at 1 + 14 * 2 = 29,
    // with the sustain and loop bytes right behind it.
    EXPECT_EQ(e.steps[14], d[29]);
    EXPECT_EQ(e.values[14], d[30]);
    EXPECT_EQ(e.sustain, d[31]);
    EXPECT_EQ(e.loop, d[32]);
}

}  // namespace
}  // namespace trv
