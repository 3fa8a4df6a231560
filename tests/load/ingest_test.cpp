/*
 * Feeds small hand-written byte arrays to the sample decoder, through a Reader or straight from a
 * buffer, and compares the resulting Patch byte by byte: data, length, loop, mode and pitch
 * fields. Where a Reader is used, its position afterwards often counts as much as the data, since
 * it decides where the next sample begins. The last tests go one level up, to the ingest calls
 * that take a patch number and a DriverLayer; no driver is open there, so they check refusal codes
 * and the bytes consumed. Each test builds its own objects and shares no state with the others.
 */
#include "load/ingest.h"

#include <gtest/gtest.h>

#include "mixer/driver_layer.h"
#include "model/flags.h"
#include "support/byte_writer.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Sample sampleOf(int length, int flags = 0, int loopStart = 0, int loopEnd = 0) {
    Sample s;
    s.length = length;
    s.flags = flags;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    return s;
}

// The decoded data without the spare bytes.
Bytes pcm(const Patch& p) { return Bytes(p.data.begin(), p.data.begin() + p.length); }

// The sample flags say what the data is once decoded, the encoding how the file stores it, and the
// option flags what the load options add. The expected bytes are those of the Patch, with 16-bit
// words low byte first.
struct DecodeCase {
    const char* what;
    Bytes file;
    int sampleFlags;
    SampleEncoding encoding;
    int optionFlags;
    Bytes expected;
};

TEST(DecodeSample, StorageEncodings) {
    // Every input has at least five bytes, because shorter samples make no Patch. Deltas are
    // running sums that wrap at the width of the sample: as words, 0x0001 + 0xFFFF gives 0x0000,
    // and adding 0x0100 gives 0x0100. The 7-bit form doubles each byte and drops the top bit, so
    // 0xC1 becomes 0x82. The cases that combine two steps fix their order: doubling and byte
    // swapping both come before the sums.
    const DecodeCase cases[] = {
        {"plain 8-bit", {1, 2, 3, 4, 5}, 0, {}, 0, {1, 2, 3, 4, 5}},
        {"delta 8-bit", {1, 1, 1, 0xFF, 0}, 0, {.delta = true}, 0, {1, 2, 3, 2, 2}},
        {"delta 8-bit wraps", {0x7F, 1, 0x80, 0x80, 1}, 0, {.delta = true}, 0, {0x7F, 0x80, 0, 0x80, 0x81}},
        {"byte deltas", {1, 1, 1, 0xFF, 0}, 0, {.byteDelta = true}, 0, {1, 2, 3, 2, 2}},
        {"delta 16-bit words", {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x01}, smp::Bits16, {.delta = true}, 0,
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"delta on 16-bit ignores the 8-bit flag", {1, 0, 1, 0, 1, 0}, smp::Bits16, {.delta = true, .byteDelta = true}, 0,
         {1, 0, 2, 0, 3, 0}},
        {"delta8 on 16-bit data runs over bytes", {1, 0, 1, 0, 1, 0}, smp::Bits16, {.byteDelta = true}, 0,
         {1, 1, 2, 2, 3, 3}},
        {"7-bit", {0x01, 0x40, 0x7F, 0x80, 0xC1}, 0, {.sevenBit = true}, 0, {0x02, 0x80, 0xFE, 0x00, 0x82}},
        {"7-bit before delta", {1, 1, 1, 1, 1}, 0, {.delta = true, .sevenBit = true}, 0, {2, 4, 6, 8, 10}},
        {"big-endian 16-bit swapped", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, smp::Bits16, {}, flags::BigEndianSamples,
         {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}},
        {"swap before delta", {0x00, 0x01, 0x00, 0x01, 0x00, 0x01}, smp::Bits16, {.delta = true}, flags::BigEndianSamples,
         {0x01, 0x00, 0x02, 0x00, 0x03, 0x00}},
        {"8-bit never swapped", {0x12, 0x34, 0x56, 0x78, 0x9A}, 0, {}, flags::BigEndianSamples,
         {0x12, 0x34, 0x56, 0x78, 0x9A}},
        {"unsigned data is carried, not converted", {0x80, 0x81, 0x82, 0x83, 0x84}, 0, {.unsignedValues = true}, 0,
         {0x80, 0x81, 0x82, 0x83, 0x84}},
    };
    for (const auto& c : cases) {
        Options o;
        o.flags = c.optionFlags;
        Reader r(c.file);
        // The length counts bytes for 16-bit data too: three words are a length of 6.
        const Sample s = sampleOf(static_cast<int>(c.file.size()), c.sampleFlags);
        auto p = decodeSample(&r, {}, 3, s, c.encoding, o);
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(pcm(*p), c.expected) << c.what;
        // Eight spare bytes follow the data in the Patch and are not part of its length.
        EXPECT_EQ(p->data.size(), c.file.size() + 8) << c.what;
        EXPECT_EQ(r.tell(), c.file.size()) << c.what;
        // Of the encoding only the unsigned mark reaches the mode. Deltas, 7-bit storage and byte
        // order are already undone in the data, so nothing later may apply them again.
        EXPECT_EQ(p->mode, c.sampleFlags | (c.encoding.unsignedValues ? patchmode::Unsigned : 0)) << c.what;
    }
}

TEST(DecodeSample, FromABuffer) {
    const Bytes buffer{5, 1, 1, 1, 1, 1, 1};
    Options o;
    o.c4Rate = 8363;
    // With no Reader the bytes come from the buffer. The length of 6 leaves its seventh byte
    // unused.
    auto p = decodeSample(nullptr, buffer, 0, sampleOf(6), {.delta = true}, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(pcm(*p), (Bytes{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(p->baseRate, 8363);   // the module's C-4 rate
    // A buffer shorter than the stated length bounds the Patch.
    p = decodeSample(nullptr, buffer, 0, sampleOf(1 << 30), {}, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, 7);
}

TEST(DecodeSample, PatchHeader) {
    Options o;
    const Bytes file(100, 0);
    Reader r(file);
    auto p = decodeSample(&r, {}, 17, sampleOf(64, smp::Loop | smp::Bidi, 8, 40), {}, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, 1);
    EXPECT_EQ(p->number, 17);
    EXPECT_EQ(p->length, 64);
    EXPECT_EQ(p->loopStart, 8);
    EXPECT_EQ(p->loopEnd, 40);
    // No c4Rate is set in this test, so this is the rate a Patch gets from default Options.
    EXPECT_EQ(p->baseRate, 8287);
    EXPECT_EQ(p->pitchReference, 130812);
    EXPECT_EQ(p->baseNote, 120);
    EXPECT_EQ(p->pan, 0);
    EXPECT_EQ(p->mode, smp::Loop | smp::Bidi);
}

TEST(DecodeSample, LoopRules) {
    // The start is raised to 0 and the end cut to the length first, and only then must the start
    // lie below the end. If it does not, or the loop bit is missing, Loop, Bidi and Reverse are
    // all cleared, while Bits16 and the bounds themselves stay. With 20 bytes, 20..100 becomes
    // 20..20 and loses its loop; 4..100 becomes 4..20 and keeps it.
    struct Case {
        int flags, loopStart, loopEnd;
        int mode, start, end;
    };
    const int all = smp::Loop | smp::Bidi | smp::Reverse;
    const Case cases[] = {
        {all, 4, 100, all, 4, 20},         // end beyond the data is cut to the length
        {all, 20, 100, 0, 20, 20},         // start at the cut end: loop off, with its companions
        {all, 10, 10, 0, 10, 10},          // empty loop
        {all, 12, 8, 0, 12, 8},            // backwards loop
        {smp::Bidi | smp::Reverse | smp::Bits16, 2, 10, smp::Bits16, 2, 10},   // no loop bit
        {smp::Loop, -6, 8, smp::Loop, 0, 8},
    };
    for (const auto& c : cases) {
        Options o;
        const Bytes file(20, 0);
        Reader r(file);
        auto p = decodeSample(&r, {}, 0, sampleOf(20, c.flags, c.loopStart, c.loopEnd), {}, o);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mode, c.mode) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(p->loopStart, c.start) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(p->loopEnd, c.end) << c.loopStart << ".." << c.loopEnd;
    }
}

TEST(DecodeSample, ShortSamplesMakeNoPatchButConsumeTheirBytes) {
    Options o;
    const Bytes file{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Reader r(file);
    // Five bytes is the least that makes a Patch. The four skipped here must still be consumed, or
    // the next sample would start with 1 and not with 5.
    EXPECT_FALSE(decodeSample(&r, {}, 0, sampleOf(4), {}, o));
    EXPECT_EQ(r.tell(), 4u);
    auto p = decodeSample(&r, {}, 1, sampleOf(5), {}, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(pcm(*p), (Bytes{5, 6, 7, 8, 9}));
    EXPECT_EQ(r.tell(), 9u);
    EXPECT_FALSE(decodeSample(&r, {}, 2, sampleOf(0), {}, o));
    EXPECT_EQ(r.tell(), 9u);
}

TEST(DecodeSample, LengthIsBoundedByTheFile) {
    Options o;
    const Bytes file{1, 2, 3, 4, 5, 6, 7};
    Reader r(file);
    r.seek(1);
    // Six bytes remain after the seek. The loop end has to be cut to that bounded length and not
    // to the stated one, or it would point far outside the data.
    auto p = decodeSample(&r, {}, 0, sampleOf(0x7FFFFFF0, smp::Loop, 2, 0x7FFFFFF0), {}, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, 6);
    EXPECT_EQ(p->loopEnd, 6);
    EXPECT_EQ(pcm(*p), (Bytes{2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(decodeSample(&r, {}, 0, sampleOf(100), {}, o));   // nothing left
}

// Builds a block as the decoder expects it: a five-byte marker, a table of 16 signed deltas, then
// two 4-bit table indexes to a byte. The tests pass no encoding flag for it, so the marker alone
// selects this decoding.
Bytes adpcmBlock(const std::vector<std::int8_t>& table, const Bytes& packed) {
    test::ByteWriter w;
    w.raw("ADPCM");
    for (auto d : table) w.u8(static_cast<std::uint8_t>(d));
    w.raw(packed);
    return w.take();
}

TEST(DecodeSample, Adpcm) {
    // Table entry i is the delta i - 8.
    std::vector<std::int8_t> table;
    for (int i = 0; i < 16; ++i) table.push_back(static_cast<std::int8_t>(i - 8));
    Options o;

    // Even length 6: three packed bytes, low nibble first.
    Bytes file = adpcmBlock(table, {0x99, 0x7A, 0xF0, 0xEE});
    Reader r(file);
    auto p = decodeSample(&r, {}, 0, sampleOf(6), {}, o);
    ASSERT_TRUE(p);
    // 0x99 adds 1 twice, giving 1 and 2; 0x7A adds 2 and then -1, giving 4 and 3; 0xF0 adds -8 and
    // then 7, giving -5 and 2.
    EXPECT_EQ(pcm(*p), (Bytes{1, 2, 4, 3, static_cast<std::uint8_t>(-5), 2}));
    // The marker and table take 5 + 16 = 21 bytes and six outputs take three packed bytes, so the
    // 0xEE is left unread.
    EXPECT_EQ(r.tell(), 21u + 3);

    // Odd length 7: three bytes are read, four expanded; the fourth was
    // never read and counts as 0 (delta -8 twice), its second output lands
    // in the spare bytes.
    r = Reader(file);
    p = decodeSample(&r, {}, 0, sampleOf(7), {}, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(pcm(*p), (Bytes{1, 2, 4, 3, static_cast<std::uint8_t>(-5), 2, static_cast<std::uint8_t>(-6)}));
    EXPECT_EQ(p->data[7], static_cast<std::uint8_t>(-14));
    EXPECT_EQ(r.tell(), 21u + 3);

    // The running sum wraps as a signed byte.
    std::vector<std::int8_t> big(16, 100);
    file = adpcmBlock(big, {0x00, 0x00, 0x00});
    r = Reader(file);
    p = decodeSample(&r, {}, 0, sampleOf(6), {}, o);
    ASSERT_TRUE(p);
    // The third sum is 300, stored as 300 - 256 = 44.
    EXPECT_EQ(pcm(*p), (Bytes{100, 200, 44, 144, 244, 88}));

    // A truncated block bounds the length by the packed bytes present.
    file = adpcmBlock(table, {0x99});
    r = Reader(file);
    p = decodeSample(&r, {}, 0, sampleOf(1000), {}, o);
    ASSERT_TRUE(p);
    // One packed byte gives two outputs. That is below the five bytes a plain sample needs, yet a
    // Patch is still made.
    EXPECT_EQ(p->length, 2);
    EXPECT_TRUE(r.eof());
}

TEST(FmPatch, CarriesTheRegisters) {
    const Bytes regs{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto p = makeFmPatch(9, regs);
    EXPECT_EQ(p->number, 9);
    // An FM Patch has no sample length, so code that takes the length as a byte count, as pcm()
    // above does, must not be used on it.
    EXPECT_EQ(p->length, -1);
    EXPECT_TRUE(p->isFm());
    EXPECT_EQ(p->pitchReference, 60);
    EXPECT_EQ(Bytes(p->data.begin(), p->data.begin() + 11), Bytes(regs.begin(), regs.begin() + 11));
    // A register list that is too short is filled up with zeros, so all eleven places can be read.
    auto shortRegs = makeFmPatch(0, Bytes{7});
    EXPECT_EQ(shortRegs->data[0], 7);
    EXPECT_EQ(shortRegs->data[10], 0);
}

TEST(IngestSample, PatchNumbersOutsideTheTableAreRefused) {
    Module m;
    Options o;
    DriverLayer d;
    LoadReport report;
    const Bytes file(40, 1);
    Reader r(file);
    LoadContext ctx{r, m, o, d, report};
    const Sample s = sampleOf(10);
    // Valid patch numbers run from 0 to kMaxPatches - 1. The range is checked before the driver:
    // none is bound here, yet these calls return -7 and not -5.
    EXPECT_EQ(ingestFromFile(ctx, r, kMaxPatches, s), -7);
    EXPECT_EQ(r.tell(), 10u);   // the data is consumed all the same
    EXPECT_EQ(ingestFromFile(ctx, r, -1, s), -7);
    EXPECT_EQ(ingestFromBytes(ctx, kMaxPatches, s, Bytes(10, 0)), -7);
    EXPECT_EQ(ingestFm(ctx, kMaxPatches + 45, Bytes(11, 0)), -7);
    // In range: refused only because no driver (and so no Options record) is bound.
    EXPECT_EQ(ingestFromFile(ctx, r, kMaxPatches - 1, s), -5);
}

// A sample whose patch number is out of range is not decoded, but the
// reader moves past its data exactly as decoding would move it (loaders
// read what follows from there).
TEST(IngestSample, RefusedSamplesConsumeWhatDecodingWould) {
    std::vector<std::int8_t> table(16, 1);
    const struct {
        const char* what;
        Bytes file;
        int start;
        int length;
    } cases[] = {
        {"short", Bytes(40, 1), 3, 4},
        {"plain", Bytes(40, 1), 3, 20},
        {"cut by the end", Bytes(40, 1), 3, 0x7FFFFFF0},
        {"ADPCM", adpcmBlock(table, Bytes(20, 0x11)), 0, 30},
        {"ADPCM cut by the end", adpcmBlock(table, Bytes(5, 0x11)), 0, 1000},
        {"ADPCM header only", adpcmBlock(table, {}), 0, 100},
    };
    for (const auto& c : cases) {
        Module m;
        Options o;
        DriverLayer d;
        LoadReport report;
        // Two readers start at the same place in the same bytes, one to be decoded and one to be
        // refused. Decoding itself sets the expected position, so a change in what it consumes
        // must be matched by the refusing path.
        Reader decoded(c.file), refused(c.file);
        decoded.seek(static_cast<std::uint64_t>(c.start));
        refused.seek(static_cast<std::uint64_t>(c.start));
        LoadContext ctx{refused, m, o, d, report};
        const Sample s = sampleOf(c.length);
        // The Patch is dropped, and the short case makes none at all; only the reader's new
        // position is needed.
        decodeSample(&decoded, {}, 0, s, {}, o);
        EXPECT_EQ(ingestFromFile(ctx, refused, kMaxPatches, s), -7) << c.what;
        EXPECT_EQ(refused.tell(), decoded.tell()) << c.what;
    }
}

}  // namespace
}  // namespace trv
