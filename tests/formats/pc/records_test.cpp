// The record readers of the PC tracker formats (the Protracker family's
// are with the shared kit): each takes exactly its
// record's bytes from the reader, puts every field it names where the
// format has it, and reads a record cut off by the file's end as zeros.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/pc/it_records.h"
#include "formats/screamtracker/s3m_records.h"
#include "formats/pc/xm_records.h"
#include "support/record_ramp.h"

namespace trv {
namespace {

using test::Ramp;

// The string is built with an explicit length, so all N bytes are kept, zeros included. Without
// the length it would stop at the first zero byte or run past an array that has none.
template <std::size_t N>
std::string chars(const std::array<char, N>& a) { return std::string(a.data(), a.size()); }

// One record reader and the bytes it must take. Some layouts depend on a
// field (the S3M instrument type, the XM sample count), so a case may set
// bytes of the ramp before reading.
struct RecordCase {
    // Becomes the last part of the generated test's name, so it must be unique in the list and
    // hold only letters, digits and underscores.
    std::string name;
    // The position the reader must stand at after the read, counted from the start of the record.
    std::size_t size;
    // The parsed record is dropped: these cases look at the reader's position and short-read flag,
    // while the field tests below look at the values.
    std::function<void(Reader&)> read;
    // Changes ramp bytes that steer the layout. The default leaves the ramp as it is, so only
    // cases whose size or layout hangs on a field pass a fourth initializer.
    std::function<void(std::vector<std::uint8_t>&)> prepare = [](std::vector<std::uint8_t>&) {};
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. It would
// otherwise dump the raw bytes of the struct, which say nothing in a failure message.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// One entry for each record and for each layout variant of it. To cover a new record, add its
// reader and byte count here, and both size tests below run on it.
std::vector<RecordCase> recordCases() {
    // The returned lambda captures the offset and value by copy, so it stays valid inside the case
    // after this function has returned. An offset beyond the record makes at() throw instead of
    // writing out of bounds.
    const auto setU8 = [](std::size_t at, std::uint8_t v) {
        return [at, v](std::vector<std::uint8_t>& b) { b.at(at) = v; };
    };
    // Clears both bytes of a 16-bit field, which gives zero in either byte order.
    const auto zeroU16 = [](std::size_t at) {
        return [at](std::vector<std::uint8_t>& b) { b.at(at) = b.at(at + 1) = 0; };
    };
    // The two S3M instrument entries differ only in the type byte and must take the same number of
    // bytes. XM patterns shrink from 9 bytes at version 0x0104 to 8 at 0x0102, because the row
    // count is one byte in the older layout. XM instruments end after the head when the sample
    // count at offset 27 is zero, so the plain XmInstrument entry relies on the ramp not being
    // zero there.
    return {
        {"S3mFile", s3m::kFileHeaderBytes, [](Reader& r) { s3m::readFileHeader(r); }},
        {"S3mSampleInstrument", s3m::kInstrumentBytes, [](Reader& r) { s3m::readInstrumentHeader(r); }, setU8(0, 1)},
        {"S3mAdlibInstrument", s3m::kInstrumentBytes, [](Reader& r) { s3m::readInstrumentHeader(r); }, setU8(0, 2)},
        {"ItFile", it::kFileHeaderBytes, [](Reader& r) { it::readFileHeader(r); }},
        {"ItSample", it::kSampleHeaderBytes, [](Reader& r) { it::readSampleHeader(r); }},
        {"ItEnvelope", it::kEnvelopeBytes, [](Reader& r) { it::readEnvelopeRecord(r); }},
        {"ItInstrument", it::kInstrumentHeaderBytes, [](Reader& r) { it::readInstrumentHeader(r); }},
        {"ItOldInstrument", it::kOldInstrumentHeaderBytes, [](Reader& r) { it::readOldInstrumentHeader(r); }},
        {"ItPattern", it::kPatternHeaderBytes, [](Reader& r) { it::readPatternHeader(r); }},
        {"XmFile", xm::kFileHeaderBytes, [](Reader& r) { xm::readFileHeader(r); }},
        {"XmPattern", 9, [](Reader& r) { xm::readPatternHeader(r, 0x0104); }},
        {"XmPatternBefore103", 8, [](Reader& r) { xm::readPatternHeader(r, 0x0102); }},
        {"XmInstrument", xm::kInstrumentHeaderBytes, [](Reader& r) { xm::readInstrumentHeader(r); }},
        {"XmInstrumentWithoutSamples", xm::kInstrumentHeadBytes, [](Reader& r) { xm::readInstrumentHeader(r); },
         zeroU16(27)},
        {"XmSample", xm::kSampleHeaderBytes, [](Reader& r) { xm::readSampleHeader(r); }},
    };
}

// Both tests below run once per entry of recordCases(), each time with a fresh ramp.
class RecordSize : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordSize, TakesExactlyItsBytes) {
    const RecordCase& c = GetParam();
    // The 16 spare bytes let a reader that takes too much run on past the record, so the error
    // shows up as a wrong position and not as a short read.
    Ramp data(c.size + 16);
    // Must come before the read, since the reader picks its layout from these bytes.
    c.prepare(data.bytes());
    Reader r = data.reader();
    c.read(r);
    EXPECT_EQ(r.tell(), c.size);
    EXPECT_FALSE(r.shortRead());
}

TEST_P(RecordSize, StopsAtTheEndOfACutRecord) {
    const RecordCase& c = GetParam();
    // No spare bytes here: the ramp is exactly one record long, so that removing one byte cuts the
    // record itself.
    Ramp data(c.size);
    // Runs while the buffer still has its full size, so every offset a case writes to is in range,
    // and the cut below can't be undone by it.
    c.prepare(data.bytes());
    // Takes away only the last byte, the smallest possible cut. For the 9-byte XM pattern header 8
    // bytes remain, and its last 16-bit field is left with one.
    data.bytes().resize(c.size - 1);
    Reader r = data.reader();
    c.read(r);
    // The position stops at the end of the data and doesn't count the missing byte. The flag is
    // then what tells a cut record from a complete one.
    EXPECT_EQ(r.tell(), c.size - 1);
    EXPECT_TRUE(r.shortRead());
}

// The lambda names each test after its case. Without it the tests would be numbered, and their
// names would shift whenever an entry is inserted.
INSTANTIATE_TEST_SUITE_P(Records, RecordSize, ::testing::ValuesIn(recordCases()),
                         [](const auto& info) { return info.param.name; });

// Expected values are taken from the ramp at literal offsets, so a field read from the wrong place
// or with the wrong width shows up as a mismatch.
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
    // First and last entry pin both the start and the length of the array: offsets 64 to 95 are 32
    // channels, one byte each.
    EXPECT_EQ(h.channelSettings.front(), d.u8(64));
    EXPECT_EQ(h.channelSettings.back(), d.u8(95));
}

// Bytes 16 to 27 mean different things for the two types, while the fields before and after them
// stay at the same offsets. Both types are therefore held to the same checks outside the branch.
TEST(S3mRecords, SampleAndAdlibInstrumentFields) {
    for (const std::uint8_t type : {1, 2}) {
        // The cast to int makes the trace show a number, as an 8-bit value would be printed as a
        // character.
        SCOPED_TRACE(int(type));
        Ramp d(s3m::kInstrumentBytes);
        // Overwrites the ramp's own first byte, which would otherwise choose the type.
        d.bytes()[0] = type;
        Reader r = d.reader();
        const s3m::InstrumentHeader h = s3m::readInstrumentHeader(r);
        EXPECT_EQ(h.type, type);
        EXPECT_EQ(h.adlib(), type == 2);
        EXPECT_EQ(h.dataParagraph, d.le16(14));
        if (h.adlib()) {
            // Offsets 16 to 26 make 11 register bytes, in the place where a sample has its length
            // and loop points.
            EXPECT_EQ(h.registers.front(), d.u8(16));
            EXPECT_EQ(h.registers.back(), d.u8(26));
            // The register bytes must not leak into the sample length, so an AdLib instrument
            // reports no sample data.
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

TEST(ItRecords, FileHeaderFieldsAtTheirOffsets) {
    Ramp d(it::kFileHeaderBytes);
    Reader r = d.reader();
    const it::FileHeader h = it::readFileHeader(r);
    EXPECT_EQ(chars(h.signature), d.text(0, 4));
    EXPECT_EQ(h.title, d.text(4, 26));
    EXPECT_EQ(h.orderCount, d.le16(32));
    EXPECT_EQ(h.instrumentCount, d.le16(34));
    EXPECT_EQ(h.sampleCount, d.le16(36));
    EXPECT_EQ(h.patternCount, d.le16(38));
    EXPECT_EQ(h.createdWith, d.le16(40));
    EXPECT_EQ(h.compatibleWith, d.le16(42));
    EXPECT_EQ(h.flags, d.le16(44));
    EXPECT_EQ(h.special, d.le16(46));
    EXPECT_EQ(h.globalVolume, d.u8(48));
    EXPECT_EQ(h.mixVolume, d.u8(49));
    EXPECT_EQ(h.initialSpeed, d.u8(50));
    EXPECT_EQ(h.initialTempo, d.u8(51));
    EXPECT_EQ(h.panSeparation, d.u8(52));
    EXPECT_EQ(h.messageLength, d.le16(54));
    EXPECT_EQ(h.messageOffset, d.le32(56));
    // Two byte arrays lie back to back: pans at 64 to 127 and volumes at 128 to 191, 64 channels
    // each. Checking the first and last entry of both catches a wrong array size, which would
    // shift the second one.
    EXPECT_EQ(h.channelPan.front(), d.u8(64));
    EXPECT_EQ(h.channelPan.back(), d.u8(127));
    EXPECT_EQ(h.channelVolume.front(), d.u8(128));
    EXPECT_EQ(h.channelVolume.back(), d.u8(191));
}

TEST(ItRecords, SampleHeaderFieldsAtTheirOffsets) {
    Ramp d(it::kSampleHeaderBytes);
    Reader r = d.reader();
    const it::SampleHeader h = it::readSampleHeader(r);
    EXPECT_EQ(chars(h.signature), d.text(0, 4));
    EXPECT_EQ(h.globalVolume, d.u8(17));
    EXPECT_EQ(h.flags, d.u8(18));
    EXPECT_EQ(h.volume, d.u8(19));
    EXPECT_EQ(h.name, d.text(20, 26));
    EXPECT_EQ(h.convert, d.u8(46));
    EXPECT_EQ(h.defaultPan, d.u8(47));
    // From here to offset 75 the record is seven 32-bit values in a row, so one field read too
    // narrow would move all that follow.
    EXPECT_EQ(h.length, d.le32(48));
    EXPECT_EQ(h.loopStart, d.le32(52));
    EXPECT_EQ(h.loopEnd, d.le32(56));
    EXPECT_EQ(h.c5Speed, d.le32(60));
    EXPECT_EQ(h.sustainStart, d.le32(64));
    EXPECT_EQ(h.sustainEnd, d.le32(68));
    EXPECT_EQ(h.dataOffset, d.le32(72));
    EXPECT_EQ(h.vibratoSpeed, d.u8(76));
    EXPECT_EQ(h.vibratoType, d.u8(79));
}

// Checks one IT envelope that starts at the given offset: six single bytes, then 25 nodes of three
// bytes, each a signed value followed by a 16-bit tick. The last node starts 24 * 3 = 72 bytes
// after the first; for an envelope at 304 its value is at 382 and its tick at 383.
void expectEnvelopeAt(const it::EnvelopeRecord& e, const Ramp& d, std::size_t at) {
    // Three envelopes share this helper, and the offset in the trace tells which one failed.
    SCOPED_TRACE(at);
    EXPECT_EQ(e.flags, d.u8(at));
    EXPECT_EQ(e.nodeCount, d.u8(at + 1));
    EXPECT_EQ(e.loopStart, d.u8(at + 2));
    EXPECT_EQ(e.loopEnd, d.u8(at + 3));
    EXPECT_EQ(e.sustainStart, d.u8(at + 4));
    EXPECT_EQ(e.sustainEnd, d.u8(at + 5));
    // Node values are signed, so a byte such as 0xE0 has to come out as -32 and not as 224.
    EXPECT_EQ(e.nodes.front().y, d.s8(at + 6));
    EXPECT_EQ(e.nodes.front().tick, d.le16(at + 7));
    EXPECT_EQ(e.nodes.back().y, d.s8(at + 6 + 24 * 3));
    EXPECT_EQ(e.nodes.back().tick, d.le16(at + 7 + 24 * 3));
}

TEST(ItRecords, InstrumentHeaderFieldsAtTheirOffsets) {
    Ramp d(it::kInstrumentHeaderBytes);
    Reader r = d.reader();
    const it::InstrumentHeader h = it::readInstrumentHeader(r);
    EXPECT_EQ(chars(h.signature), d.text(0, 4));
    EXPECT_EQ(h.newNoteAction, d.u8(17));
    EXPECT_EQ(h.duplicateCheckType, d.u8(18));
    EXPECT_EQ(h.duplicateCheckAction, d.u8(19));
    EXPECT_EQ(h.fadeout, d.le16(20));
    EXPECT_EQ(h.globalVolume, d.u8(24));
    EXPECT_EQ(h.defaultPan, d.u8(25));
    EXPECT_EQ(h.randomVolume, d.u8(26));
    EXPECT_EQ(h.sampleCount, d.u8(30));
    EXPECT_EQ(h.name, d.text(32, 26));
    EXPECT_EQ(h.filterCutoff, d.u8(58));
    EXPECT_EQ(h.filterResonance, d.u8(59));
    // The keyboard is 120 pairs of note and sample, from 64 to 303. The first pair fixes the order
    // within a pair, the last byte fixes the count.
    EXPECT_EQ(h.keyboard.front().note, d.u8(64));
    EXPECT_EQ(h.keyboard.front().sample, d.u8(65));
    EXPECT_EQ(h.keyboard.back().sample, d.u8(303));
    // Envelopes follow one another every 82 bytes, at 304, 386 and 468. The header and nodes fill
    // 6 + 25 * 3 = 81 of them, so the reader must skip one more byte before the next envelope.
    expectEnvelopeAt(h.volumeEnvelope, d, 304);
    expectEnvelopeAt(h.panEnvelope, d, 304 + 82);
    expectEnvelopeAt(h.pitchEnvelope, d, 304 + 2 * 82);
}

// The old layout keeps the flags and loop points of its single envelope in the header itself and
// has no envelope records. The name and keyboard sit where the new layout has them.
TEST(ItRecords, OldInstrumentHeaderFieldsAtTheirOffsets) {
    Ramp d(it::kOldInstrumentHeaderBytes);
    Reader r = d.reader();
    const it::OldInstrumentHeader h = it::readOldInstrumentHeader(r);
    EXPECT_EQ(chars(h.signature), d.text(0, 4));
    EXPECT_EQ(h.envelopeFlags, d.u8(17));
    EXPECT_EQ(h.loopStart, d.u8(18));
    EXPECT_EQ(h.loopEnd, d.u8(19));
    EXPECT_EQ(h.sustainStart, d.u8(20));
    EXPECT_EQ(h.sustainEnd, d.u8(21));
    EXPECT_EQ(h.fadeout, d.le16(24));
    EXPECT_EQ(h.newNoteAction, d.u8(26));
    EXPECT_EQ(h.duplicateNoteCheck, d.u8(27));
    EXPECT_EQ(h.sampleCount, d.u8(30));
    EXPECT_EQ(h.name, d.text(32, 26));
    EXPECT_EQ(h.keyboard.front().note, d.u8(64));
    EXPECT_EQ(h.keyboard.back().sample, d.u8(303));
    // Old nodes are two bytes with the tick first, the reverse of the new order, and both are
    // unsigned. Offsets 504 to 553 give 25 nodes.
    EXPECT_EQ(h.nodes.front().tick, d.u8(504));
    EXPECT_EQ(h.nodes.front().volume, d.u8(505));
    EXPECT_EQ(h.nodes.back().volume, d.u8(553));
}

TEST(ItRecords, PatternHeaderFields) {
    Ramp d(it::kPatternHeaderBytes);
    Reader r = d.reader();
    const it::PatternHeader h = it::readPatternHeader(r);
    EXPECT_EQ(h.packedLength, d.le16(0));
    EXPECT_EQ(h.rows, d.le16(2));
}

TEST(XmRecords, FileHeaderFieldsAtTheirOffsets) {
    Ramp d(xm::kFileHeaderBytes);
    Reader r = d.reader();
    const xm::FileHeader h = xm::readFileHeader(r);
    EXPECT_EQ(h.signature, d.text(0, 17));
    EXPECT_EQ(h.title, d.text(17, 20));
    // The byte at 37, between the title and this name, belongs to no checked field but has to be
    // skipped.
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
    // The order table always takes its full 256 bytes, 80 to 335, whatever song length the header
    // gives.
    EXPECT_EQ(h.orders.front(), d.u8(80));
    EXPECT_EQ(h.orders.back(), d.u8(335));
}

// Reads the same nine bytes under two versions, through two separate readers so that each starts
// at offset 0.
TEST(XmRecords, PatternHeaderRowsByVersion) {
    Ramp d(9);
    Reader wide = d.reader();
    const xm::PatternHeader h = xm::readPatternHeader(wide, 0x0104);
    EXPECT_EQ(h.headerLength, d.le32(0));
    EXPECT_EQ(h.packing, d.u8(4));
    EXPECT_EQ(h.rows, d.le16(5));
    EXPECT_EQ(h.packedSize, d.le16(7));
    Reader narrow = d.reader();
    const xm::PatternHeader old = xm::readPatternHeader(narrow, 0x0102);
    // The older layout stores the row count less one in a single byte: 0 means 1 row and 255 means
    // 256. The sum is done in int, so 255 doesn't wrap to 0.
    EXPECT_EQ(old.rows, d.u8(5) + 1);
    // One byte earlier than in the newer layout, because the row count before it is one byte
    // shorter.
    EXPECT_EQ(old.packedSize, d.le16(6));
}

TEST(XmRecords, InstrumentHeaderFieldsAtTheirOffsets) {
    Ramp d(xm::kInstrumentHeaderBytes);
    Reader r = d.reader();
    const xm::InstrumentHeader h = xm::readInstrumentHeader(r);
    EXPECT_EQ(h.size, d.le32(0));
    EXPECT_EQ(h.name, d.text(4, 22));
    EXPECT_EQ(h.type, d.u8(26));
    // Has to be non-zero in the ramp, or the reader would stop after the head and the fields
    // further down would not be filled.
    EXPECT_EQ(h.sampleCount, d.le16(27));
    EXPECT_EQ(h.sampleHeaderSize, d.le32(29));
    // The key map covers 96 notes, offsets 33 to 128.
    EXPECT_EQ(h.keyMap.front(), d.u8(33));
    EXPECT_EQ(h.keyMap.back(), d.u8(128));
    // An envelope is 12 points of two 16-bit values, 48 bytes in all, so the pan envelope starts
    // at 129 + 48 = 177. The last volume point's y is at 129 + 44 + 2 = 175.
    EXPECT_EQ(h.volumeEnvelope.points.front().x, d.le16(129));
    EXPECT_EQ(h.volumeEnvelope.points.front().y, static_cast<std::int16_t>(d.le16(131)));
    EXPECT_EQ(h.volumeEnvelope.points.back().y, static_cast<std::int16_t>(d.le16(129 + 11 * 4 + 2)));
    EXPECT_EQ(h.panEnvelope.points.front().x, d.le16(177));
    // The settings are not stored with their envelopes: the two point counts come first, then
    // sustain and loop points envelope by envelope, then the two flag bytes. A reader that filled
    // one envelope completely before the other would mix them up.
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
    // The third value is a length and not an end position, unlike the loop end in the S3M and IT
    // records.
    EXPECT_EQ(h.loopLength, d.le32(8));
    EXPECT_EQ(h.volume, d.u8(12));
    // Finetune and relative note are the two signed bytes here; read as unsigned, a small downward
    // shift would turn into a large upward one.
    EXPECT_EQ(h.finetune, d.s8(13));
    EXPECT_EQ(h.type, d.u8(14));
    EXPECT_EQ(h.pan, d.u8(15));
    EXPECT_EQ(h.relativeNote, d.s8(16));
    EXPECT_EQ(h.packing, d.u8(17));
    EXPECT_EQ(h.name, d.text(18, 22));
}

}  // namespace
}  // namespace trv
