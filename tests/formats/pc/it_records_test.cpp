// The IT record readers: each takes exactly its record's bytes, puts
// every field it names where the format has it, and reads a record cut off
// by the file's end as zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/pc/it_records.h"
#include "support/record_ramp.h"
#include "support/record_size.h"

namespace trv {
namespace {

using test::chars;
using test::Ramp;
using test::RecordCase;

// Pairs the fixed size of a record with a lambda that runs its reader and drops the parsed value.
// These cases can therefore notice only how far the reader moves or how it ends; wrong field
// values are caught by the offset tests further down. A new record reader needs a row here as well
// as an offset test.
std::vector<RecordCase> recordCases() {
    return {
        {"ItFile", it::kFileHeaderBytes, [](Reader& r) { it::readFileHeader(r); }},
        {"ItSample", it::kSampleHeaderBytes, [](Reader& r) { it::readSampleHeader(r); }},
        {"ItEnvelope", it::kEnvelopeBytes, [](Reader& r) { it::readEnvelopeRecord(r); }},
        {"ItInstrument", it::kInstrumentHeaderBytes, [](Reader& r) { it::readInstrumentHeader(r); }},
        {"ItOldInstrument", it::kOldInstrumentHeaderBytes, [](Reader& r) { it::readOldInstrumentHeader(r); }},
        {"ItPattern", it::kPatternHeaderBytes, [](Reader& r) { it::readPatternHeader(r); }},
    };
}

TRV_RECORD_SIZE_TESTS(ItRecordSize, recordCases());

// Expected values come straight from the ramp at literal byte offsets, so a reader that skips or
// swaps a field fails at that field and at those after it. Offsets that no line mentions, here 53
// and 60 to 63, are not compared.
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
    // Checking the first and last entry pins both the start and the length of an array: 64 to 127
    // makes 64 one-byte pans, and 128 to 191 makes 64 volumes directly behind them.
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
    // The text field takes 26 bytes from 20, so it ends at 45 and the next field must start at 46.
    EXPECT_EQ(h.name, d.text(20, 26));
    EXPECT_EQ(h.convert, d.u8(46));
    EXPECT_EQ(h.defaultPan, d.u8(47));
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

// Takes offsets relative to the envelope's start, so one set of checks serves the three envelopes
// inside an instrument record.
void expectEnvelopeAt(const it::EnvelopeRecord& e, const Ramp& d, std::size_t at) {
    // Puts the envelope's offset into failure messages; without it a failing line would not tell
    // which of the three calls it came from.
    SCOPED_TRACE(at);
    EXPECT_EQ(e.flags, d.u8(at));
    EXPECT_EQ(e.nodeCount, d.u8(at + 1));
    EXPECT_EQ(e.loopStart, d.u8(at + 2));
    EXPECT_EQ(e.loopEnd, d.u8(at + 3));
    EXPECT_EQ(e.sustainStart, d.u8(at + 4));
    EXPECT_EQ(e.sustainEnd, d.u8(at + 5));
    EXPECT_EQ(e.nodes.front().y, d.s8(at + 6));
    EXPECT_EQ(e.nodes.front().tick, d.le16(at + 7));
    // A node is three bytes: a signed value, then a 16-bit tick. The last of 25 starts at 6 + 24 *
    // 3 = 78 from the envelope's start, and its tick takes bytes 79 and 80.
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
    // Key entries are note and sample byte pairs: 64 to 303 is 240 bytes, so 120 keys.
    EXPECT_EQ(h.keyboard.front().note, d.u8(64));
    EXPECT_EQ(h.keyboard.front().sample, d.u8(65));
    EXPECT_EQ(h.keyboard.back().sample, d.u8(303));
    expectEnvelopeAt(h.volumeEnvelope, d, 304);
    // Envelopes lie 82 bytes apart, at 304, 386 and 468. The nodes end at byte 80 of each, so a
    // reader must also step over byte 81 or the next envelope shifts.
    expectEnvelopeAt(h.panEnvelope, d, 304 + 82);
    expectEnvelopeAt(h.pitchEnvelope, d, 304 + 2 * 82);
}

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
    // Old nodes are two unsigned bytes with the tick first, unlike the value-first nodes of the
    // newer envelope. Offsets 504 to 553 hold 25 of them; the 200 bytes between the keyboard and
    // 504 are not compared.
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
}  // namespace
}  // namespace trv
