/*
 * Checks how patches are stored, prepared by upload and resampled through the driver layer. The
 * store and upload tests hand a patch over with storePatch and must call uploadPatches before they
 * inspect it, since guard samples, sign conversion and the dropping of empty patches show up only
 * then. The crunch tests work on a patch the layer does not hold yet: crunchPatch changes it
 * through the caller's pointer and returns the ratio in effect. Lengths and loop bounds read back
 * from a patch are bytes, so 16-bit cases double them.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "mixer/patch_ops.h"
#include "output_fixture.h"

namespace trv {
namespace {

using test::makePatch;
using test::sampleOf;

// Neighbouring values differ, so a copy that is off by one shows. Scale 1 gives -100 to 99 for 8
// bits, scale 300 gives -30000 to 29700 for 16 bits.
std::vector<int> ramp(int n, int scale = 1) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = ((i % 200) - 100) * scale;
    return v;
}

// A forward loop gains two guard samples and its bounds move up by one: 1000 samples with loop 100
// to 200 become 1002 with 101 to 201. The other kinds gain one guard and keep their bounds.
struct GuardCase {
    const char* label;
    int mode;
    int samples, loopStart, loopEnd;
    int length, newLoopStart, newLoopEnd;   // after upload, in samples
};

TEST(PatchUpload, GuardSamplesFollowTheLoopKind) {
    const GuardCase cases[] = {
        {"8-bit, no loop", 0, 1000, 0, 0, 1001, 0, 0},
        {"16-bit, no loop", patchmode::Bits16, 1000, 0, 0, 1001, 0, 0},
        {"8-bit forward loop", patchmode::Loop, 1000, 100, 200, 1002, 101, 201},
        {"16-bit forward loop", patchmode::Loop | patchmode::Bits16, 1000, 100, 200, 1002, 101, 201},
        {"loop to the very end", patchmode::Loop, 1000, 100, 1000, 1002, 101, 1001},
        {"bidirectional loop", patchmode::Loop | patchmode::Bidi, 1000, 100, 200, 1001, 100, 200},
        {"empty loop", patchmode::Loop, 1000, 300, 300, 1001, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::OutputFixture f;
        const auto source = ramp(c.samples, (c.mode & patchmode::Bits16) ? 300 : 1);
        ASSERT_EQ(f.layer.storePatch(makePatch(7, source, c.mode, c.loopStart, c.loopEnd)), 0);
        ASSERT_EQ(f.layer.uploadPatches(), 0);
        const Patch* p = f.layer.patch(7);
        ASSERT_NE(p, nullptr);
        const int w = (c.mode & patchmode::Bits16) ? 2 : 1;
        EXPECT_EQ(p->length, c.length * w);
        EXPECT_EQ(p->loopStart, c.newLoopStart * w);
        EXPECT_EQ(p->loopEnd, c.newLoopEnd * w);
        // An empty loop such as 300 to 300 counts as no loop although its Loop bit is set, so it
        // takes the branch with the single guard.
        const bool forward = (c.mode & patchmode::Loop) && !(c.mode & patchmode::Bidi) && c.loopStart < c.loopEnd;
        if (forward) {
            // The old loop start is copied to the old loop end, the new loop
            // start to the new loop end.
            EXPECT_EQ(sampleOf(*p, c.loopEnd), source[static_cast<std::size_t>(c.loopStart)]);
            EXPECT_EQ(sampleOf(*p, c.loopEnd + 1), source[static_cast<std::size_t>(c.loopStart + 1)]);
            // Stored samples 101 and 201 both equal source 101, so a jump from the new loop end to
            // the new loop start meets the same value.
            EXPECT_EQ(sampleOf(*p, c.loopStart + 1), source[static_cast<std::size_t>(c.loopStart + 1)]);
        } else {
            EXPECT_EQ(sampleOf(*p, c.samples), sampleOf(*p, c.samples - 1));
        }
        EXPECT_GE(p->data.size(), static_cast<std::size_t>(p->length) + kPatchSpareBytes);
    }
}

TEST(PatchUpload, UnsignedDataBecomesSigned) {
    // Conversion subtracts half the range: 0x80 becomes 0 and 0xFF becomes 127. Without the
    // Unsigned bit the byte is taken as signed already, so 0x80 reads as -128.
    const struct {
        int mode;
        std::vector<int> in;
        std::vector<int> out;
    } cases[] = {
        {patchmode::Unsigned, {0x80, 0x00, 0xFF, 0x81}, {0, -128, 127, 1}},
        {patchmode::Unsigned | patchmode::Bits16, {0x8000, 0x0000, 0xFFFF, 0x8001}, {0, -32768, 32767, 1}},
        {0, {0x80, 0x7F}, {-128, 127}},
    };
    for (const auto& c : cases) {
        test::OutputFixture f;
        ASSERT_EQ(f.layer.storePatch(makePatch(0, c.in, c.mode)), 0);
        f.layer.uploadPatches();
        const Patch* p = f.layer.patch(0);
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(sampleOf(*p, static_cast<int>(i)), c.out[i]) << i;
        EXPECT_EQ(p->mode & patchmode::Unsigned, c.mode & patchmode::Unsigned);   // the bit stays
    }
}

TEST(PatchStore, RefusesBadNumbersDropsEmptyPatchesAndReleasesAll) {
    test::OutputFixture f;
    EXPECT_EQ(f.layer.storePatch(makePatch(kMaxPatches, {1})), drv::BadPatchNumber);
    EXPECT_EQ(f.layer.storePatch(makePatch(-1, {1})), drv::BadPatchNumber);
    EXPECT_EQ(f.layer.storePatch(makePatch(kMaxPatches - 1, {1, 2})), 0);
    EXPECT_EQ(f.layer.storePatch(makePatch(3, {})), 0);
    auto fm = std::make_unique<Patch>();
    fm->number = 4;
    // A negative length marks data that is not PCM. Such a patch must survive upload, unlike the
    // empty patch 3, and its 11 bytes must gain neither guards nor spare bytes.
    fm->length = -1;
    fm->data.assign(11, 0x21);
    EXPECT_EQ(f.layer.storePatch(std::move(fm)), 0);
    EXPECT_EQ(f.layer.patchCount(), 3);
    f.layer.uploadPatches();
    EXPECT_EQ(f.layer.patch(3), nullptr);   // nothing to play: dropped at upload
    ASSERT_NE(f.layer.patch(4), nullptr);
    EXPECT_EQ(f.layer.patch(4)->data, std::vector<std::uint8_t>(11, 0x21));   // FM data untouched
    EXPECT_EQ(f.layer.patchCount(), 2);
    // A null patch is no error but the request to release the whole store.
    EXPECT_EQ(f.layer.storePatch(nullptr), 0);
    EXPECT_EQ(f.layer.patchCount(), 0);
}

TEST(PatchStore, HeadersThatOverreachTheirDataAreBounded) {
    test::OutputFixture f;
    auto p = makePatch(1, {1, 2, 3, 4}, patchmode::Loop, 2, 50);
    p->length = 1000;   // more than the data holds
    ASSERT_EQ(f.layer.storePatch(std::move(p)), 0);
    f.layer.uploadPatches();
    const Patch* q = f.layer.patch(1);
    ASSERT_NE(q, nullptr);
    EXPECT_LE(q->loopEnd, q->length);
    EXPECT_GE(q->data.size(), static_cast<std::size_t>(q->length) + kPatchSpareBytes);
}

TEST(PatchCrunch, ResamplesByTheRatioAndKeepsThePitch) {
    DriverLayer layer;
    auto p = makePatch(0, ramp(128), patchmode::Loop, 32, 128);
    // The ratio is 16.16, so this is 8.0. The reference becomes 130812 / 8, truncated to 16351,
    // and the step 16351 x 65536 / 130812, truncated to 8191 rather than 8192.
    EXPECT_EQ(layer.crunchPatch(p, 0x80000), 0x80000);
    EXPECT_EQ(p->pitchReference, 16351);
    EXPECT_EQ(p->length, 1024);   // 128 x 65536 / step 8191
    EXPECT_EQ(p->loopEnd, 128 * 65536 / 8191);
    // The start is the new end minus the scaled loop length, 1024 - 768 = 256, so rounding falls
    // on the start and not on the loop's length.
    EXPECT_EQ(p->loopStart, 128 * 65536 / 8191 - 96 * 65536 / 8191);
    // Output k interpolates the source at k x 8191 (16.16).
    const auto src = ramp(128);
    // Output 8 is at 65528, still in source interval 0, while output 9 at 73719 is in interval 1.
    // Output 1023 has index 127 and takes 0 as its missing neighbour: 27 + ((-27 x 56321) >> 16) =
    // 27 - 24 = 3.
    for (int k : {0, 1, 7, 8, 9, 500, 1023}) {
        const int at = k * 8191;
        const int i = at >> 16;
        const int next = i + 1 < 128 ? src[static_cast<std::size_t>(i + 1)] : 0;
        const int expect = src[static_cast<std::size_t>(i)] + (((next - src[static_cast<std::size_t>(i)]) * (at & 0xFFFF)) >> 16);
        EXPECT_EQ(sampleOf(*p, k), expect) << k;
    }
}

TEST(PatchCrunch, CasesThatLeaveThePatchAlone) {
    DriverLayer layer;
    // A ratio that is not applied is reported as 0x10000, so a caller scaling by the result stays
    // in step with the untouched patch.
    const struct {
        const char* label;
        int samples;
        int ratio;
        int result;
    } cases[] = {
        {"unit ratio", 128, 0x10000, 0x10000},
        {"short samples are not shortened", 3000, 0x8000, 0x10000},
        {"4095 samples are not shortened", 4095, 0xFFFF, 0x10000},
        {"zero ratio", 5000, 0, 0x10000},
        {"growth beyond 64 MiB", 2000, 0x7FFFFFFF, 0x10000},
    };
    for (const auto& c : cases) {
        auto p = makePatch(0, ramp(c.samples));
        const Patch* before = p.get();
        EXPECT_EQ(layer.crunchPatch(p, c.ratio), c.result) << c.label;
        EXPECT_EQ(p.get(), before) << c.label;
        EXPECT_EQ(p->length, c.samples) << c.label;
    }
    auto fm = std::make_unique<Patch>();
    fm->length = -1;
    EXPECT_EQ(layer.crunchPatch(fm, 0x80000), 0);
}

TEST(PatchCrunch, LongSamplesShrinkAndSixteenBitKeepsItsWidth) {
    DriverLayer layer;
    auto p = makePatch(0, ramp(8000, 100), patchmode::Bits16);
    // Halving doubles the reference and makes the step exactly two source samples, so output 1 is
    // source 2 without interpolation.
    EXPECT_EQ(layer.crunchPatch(p, 0x8000), 0x8000);
    EXPECT_EQ(p->pitchReference, 130812 * 2);
    EXPECT_EQ(p->length, 4000 * 2);
    EXPECT_EQ(sampleOf(*p, 1), ramp(8000, 100)[2]);
}

}  // namespace
}  // namespace trv
