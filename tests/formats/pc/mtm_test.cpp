// MultiTracker modules built as files and loaded: the Module field by
// field, short tracks and 16-bit samples, the load report and rejected
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"
#include "support/pc_module_builders.h"

namespace trv {
namespace {

using test::MtmSample;
using test::MtmSpec;

using test::eventOf;

// The data is a constant 0x10, so any byte of a loaded patch can be checked against one known
// value. A loopEnd of 0 gives a sample without a loop; any other value gives a loop that starts at
// 4, so it has to lie above 4. finetune is the raw nibble as the file holds it, not a signed
// number.
MtmSample mtmSample(const std::string& name, int length, std::uint32_t loopEnd, int finetune, int volume) {
    MtmSample s;
    s.name = name;
    s.data.assign(static_cast<std::size_t>(length), 0x10);
    s.loopStart = loopEnd != 0 ? 4 : 0;
    s.loopEnd = loopEnd;
    s.finetune = finetune;
    s.volume = volume;
    return s;
}

TEST(MtmLoader, LoadsTheModuleFieldByField) {
    MtmSpec spec;
    spec.version = 0x10;
    spec.storedTracks = 3;
    spec.channels = 3;
    spec.orders = {1, 0, 1};
    // Pattern 1 shares track 2 and plays the empty track on its last channel.
    spec.patterns = {{1, 2, 3}, {2, 2, 0}};
    // Pans are four-bit values that the loader multiplies by 16: 3, 12 and 15 are expected back as
    // 48, 192 and 240, so the rightmost position stays short of 255.
    spec.pans[0] = 3;
    spec.pans[1] = 12;
    spec.pans[2] = 15;
    spec.samples = {mtmSample("piano", 50, 40, 0x0F, 48), mtmSample("", 0, 0, 0, 64)};
    // The note sits in the upper six bits of b0, and the instrument is split between the low two
    // bits of b0 and the high nibble of b1. For track 2, 0x91 >> 2 is 36, which plus 25 gives note
    // 61, and (0x91 & 3) << 4 | 2 gives instrument 0x12. The stored value 0 means no note and gets
    // no offset.
    spec.cells = {{.track = 1, .row = 0, .b0 = 4, .b1 = 0x1A, .b2 = 0x0F},      // note 26, instrument 1, A0F
                  {.track = 2, .row = 10, .b0 = 0x91, .b1 = 0x2E, .b2 = 0x8C},  // note 61, instrument 0x12, E8C: pan
                  {.track = 3, .row = 63, .b0 = 0x03, .b1 = 0x0E, .b2 = 0x93}}; // no note, instrument 0x30, E93
    // keepPatches is requested because the end of this test reads the uploaded sample data through
    // run->drivers.
    const auto run = test::runLoader(loadMtm, test::buildMtm(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.channelCount, 3);
    // Three stored tracks plus the empty track 0. File tracks therefore keep their own numbers,
    // and a pattern entry of 0 needs no special case.
    EXPECT_EQ(m.header.trackCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.initialSpeed, 6);
    EXPECT_EQ(m.header.initialTempo, 125);
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(m.patterns[0].rows, 64);
    EXPECT_EQ(m.tracks[0].rows, 64);
    EXPECT_EQ(m.tracks[0].events[0], Event{});

    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{26, 1, 0, fx::VolumeSlide, 0x0F, 0, 0}));
    // Pattern 1 reaches track 2 through its second channel here. The nibble 0xC of E8C is scaled
    // like the header pans, 12 * 16 = 0xC0, while E93 below passes through as an Extended effect
    // with its parameter untouched.
    EXPECT_EQ(eventOf(m, 1, 1, 10), (Event{61, 0x12, 0, fx::SetNotePan, 0xC0, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 63), (Event{0, 0x30, 0, fx::Extended, 0x93, 0, 0}));

    EXPECT_EQ(m.instruments[0].name, "piano");
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(m.instruments[0].subInstruments[0].volume, 48);
    EXPECT_EQ(m.instruments[0].subInstruments[0].finetune, -16);   // nibble 0xF: -1/8 semitone
    EXPECT_EQ(m.samples[0], (Sample{"piano", 50, 4, 40, smp::Loop}));
    // The second sample has length 0, so its instrument stays in the list without a sub-instrument
    // and the numbering of later instruments does not shift.
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 0);
    EXPECT_EQ(m.channels[0].pan, 48);
    EXPECT_EQ(m.channels[1].pan, 192);
    EXPECT_EQ(m.channels[2].pan, 240);
    EXPECT_EQ(run->options.moduleType, "MTM");
    EXPECT_EQ(run->options.c4Rate, 8363);
    // Unsigned data (0x10 stored as 0x90), marked for the upload to make signed.
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->data[0], 0x90);
    EXPECT_EQ(run->drivers.patch(0)->mode & patchmode::Unsigned, patchmode::Unsigned);
}

// Row 31 is the last one of a 32-row track, so the two cells lie on either side of the limit. The
// note is 8 >> 2 = 2, plus 25, which makes 27.
TEST(MtmLoader, ShortTracksAndSixteenBitSamples) {
    MtmSpec spec;
    spec.rowsPerTrack = 32;
    spec.attributes = 1;
    spec.samples = {mtmSample("w", 40, 0, 0, 64)};
    spec.cells = {{.track = 1, .row = 31, .b0 = 8, .b1 = 0x10}, {.track = 1, .row = 40, .b0 = 8, .b1 = 0x10}};
    const auto run = test::runLoader(loadMtm, test::buildMtm(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(run->module.tracks[1].rows, 32);
    EXPECT_EQ(run->module.tracks[1].events[31].note, 27);
    EXPECT_EQ(run->module.tracks[1].events[32], Event{});   // row 40 is beyond the track
    EXPECT_EQ(run->module.samples[0].flags, smp::Bits16);
}

TEST(MtmLoader, ReportsTracksPatternsAndSamples) {
    MtmSpec spec;
    spec.title = "tracks";
    spec.version = 0x10;
    spec.samples = {mtmSample("piano", 50, 40, 0x0F, 48)};
    const auto run = test::runLoader(loadMtm, test::buildMtm(spec), 2);
    const std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Length and loop points are printed in hexadecimal, 50, 4 and 40 as 0032, 0004 and 0028, and
    // so is volume 48 as V30. The finetune is the signed value after conversion, in decimal.
    EXPECT_EQ(err,
              "Module title   : tracks\n"
              "Module type    : MTM\n"
              "Tracker name   : MultiTracker 1.00\n"
              "Module length  : 1 patterns\n"
              "[ 0] piano                  0032 0004 0028 L V30 F-16\n"
              "Stored tracks  : 4 .\n"
              "Stored patterns: 0 .\n"
              "Stored samples : 1 .\n");
}

// Each case changes its own copy of one good file, so a result can be traced to a single altered
// field. A wrong signature yields NotThisFormat, while a matching signature with unusable counts
// yields Damaged.
TEST(MtmLoader, RejectsOtherFilesAndImpossibleCounts) {
    MtmSpec spec;
    spec.samples = {mtmSample("w", 40, 0, 0, 64)};
    const test::Bytes good = test::buildMtm(spec);
    test::Bytes other = good;
    other[2] = 'X';
    EXPECT_EQ(test::runLoader(loadMtm, other)->result, ld::NotThisFormat);
    test::Bytes noChannels = good;
    // Byte 33 holds the channel count. The values 0 and 33 lie just outside the range of 1 to 32.
    noChannels[33] = 0;
    EXPECT_EQ(test::runLoader(loadMtm, noChannels)->result, ld::Damaged);
    test::Bytes manyChannels = good;
    manyChannels[33] = 33;
    EXPECT_EQ(test::runLoader(loadMtm, manyChannels)->result, ld::Damaged);
    test::Bytes manyTracks = good;
    // Bytes 24 and 25 are the low and high byte of the track count. The tracks would need 65535 *
    // 192 = 12582720 bytes, far more than the file has.
    manyTracks[24] = 0xFF;
    manyTracks[25] = 0xFF;   // 65535 tracks of 192 bytes in a small file
    EXPECT_EQ(test::runLoader(loadMtm, manyTracks)->result, ld::Damaged);
    // Cut inside the sample data: loads.
    test::Bytes cut = good;
    // The sample has 40 bytes, so cutting 20 leaves half of it. Unlike an impossible count,
    // missing sample data does not make the loader give up.
    cut.resize(cut.size() - 20);
    EXPECT_EQ(test::runLoader(loadMtm, cut)->result, ld::Loaded);
}

}  // namespace
}  // namespace trv
