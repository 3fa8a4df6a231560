// Protracker 3 IFF modules: the chunks around the module body, the body
// loaded as the MOD loader loads it on its own, the load report of the
// chunks in whatever order they come, and files that are not such modules
// or lack their body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "model/effects.h"
#include "support/mod_fixture.h"
#include "support/pt3_writer.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Pt3Chunk;
using test::Pt3Spec;
using Bytes = std::vector<std::uint8_t>;

// Builds Protracker 3 files in memory from lists of chunks, runs them through loadPt3 and checks
// the result code, Module, patches, options and report text. One MOD image serves twice: wrapped
// in a body chunk for loadPt3 and bare for loadMod, so the two loads can be compared. The tests
// then vary chunk order, chunk contents and file length. They share the same helpers, so a change
// to the title, sample sizes or chunk sizes there also shifts the expected texts and offsets
// further down.
Bytes body() {
    test::ModFixture mod;
    mod.title = "inner title";
    mod.songLength = 2;
    mod.orders = {1, 0};
    Bytes wave(48);
    // The largest value is 47 * 5 = 235, so no byte wraps and all 48 differ. The reversed copy
    // used for the other sample then differs at every position, and swapped samples would show.
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint8_t>(i * 5);
    mod.sample(0, wave, "lead");
    mod.instruments[0].loopStartWords = 4;
    mod.instruments[0].loopLengthWords = 20;
    mod.instruments[0].finetune = -3;
    mod.sample(3, Bytes(wave.rbegin(), wave.rend()), "pad");
    mod.set(0, 0, 0, {428, 1, 0xC, 0x30});
    mod.set(1, 10, 3, {214, 4, 0xE, 0x8C});
    return mod.build();
}

// The date goes in month first and the report prints it day first, 14/03/97; a day of 14 makes a
// mix-up visible.
Pt3Chunk info() { return test::pt3Info("iff song", {3, 14, 97}, {12, 30, 5}, {0, 2, 30}); }

Pt3Spec fullSpec() {
    return {.chunks = {test::pt3Version("PT3.00"), info(), test::pt3Comment("hello there"), test::pt3Body(body())}};
}

TEST(Pt3Loader, LoadsTheBodyAsTheModLoaderDoes) {
    const auto iff = test::runLoader(loadPt3, test::buildPt3(fullSpec()), {.keepPatches = true});
    const auto mod = test::runLoader(loadMod, body(), {.keepPatches = true});
    ASSERT_EQ(iff->result, ld::Loaded);
    ASSERT_EQ(mod->result, ld::Loaded);
    const Module& m = iff->module;
    // Equality would also hold if both loaders went wrong in the same way, so the checks below pin
    // the Module to the values body() wrote.
    EXPECT_EQ(m, mod->module);
    EXPECT_EQ(m.header.channelCount, 4);
    EXPECT_EQ(m.header.patternCount, 2);
    EXPECT_EQ(m.header.songLength, 2);
    EXPECT_EQ(m.header.flags, hdr::AmigaRange);
    EXPECT_EQ(m.instruments[0].name, "lead");
    // One stored finetune step is 16 units here: -3 * 16 = -48.
    EXPECT_EQ(m.instruments[0].subInstruments[0].finetune, -48);
    // Loop points are stored in words and held in bytes: the start is 4 * 2 = 8 and the end 8 + 20
    // * 2 = 48, the sample's full length.
    EXPECT_EQ(m.samples[0], (Sample{"", 48, 8, 48, smp::Loop}));
    EXPECT_EQ(m.samples[3].length, 48);
    // Tracks lie pattern by pattern, four to each, so channel 3 of pattern 1 is track 7. The low
    // nibble of E8C becomes the pan: 0xC * 16 = 0xC0.
    EXPECT_EQ(m.tracks[1 * 4 + 3].events[10], (Event{61, 4, 0, fx::SetNotePan, 0xC0, 0, 0}));
    for (int i = 0; i < 31; ++i) {
        const Patch* a = iff->drivers.patch(i);
        const Patch* b = mod->drivers.patch(i);
        // Empty slots must be empty in both loads; the ASSERT also stops the test before a null b
        // is dereferenced below.
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        if (a) EXPECT_EQ(*a, *b) << i;
    }
    // The chunks name the module, not the body's own title.
    EXPECT_EQ(iff->options.moduleName, "iff song                        ");
    EXPECT_EQ(iff->options.moduleType, "PT3.00 (Protracker IFFMODL)");
}

TEST(Pt3Loader, ReportsEachChunkAsItComes) {
    auto run = test::runLoader(loadPt3, test::buildPt3(fullSpec()), 1);
    std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // There is no module length line, because the song information comes before the body here. All
    // 31 sample slots are counted, but only the two holding data get a dot.
    EXPECT_EQ(err,
              "Module title   : iff song\n"
              "Module type    : PT3.00 (Protracker IFFMODL)\n"
              "Creation date  : 14/03/97 12:30:05\n"
              "Playing time   : 00:02:30\n"
              "Comment size   : 11\n"
              "Stored patterns: 2 ..\n"
              "Stored samples : 31 ..\n");

    // After the body, the song information knows the song's length.
    Pt3Spec late{.chunks = {test::pt3Version("PT3.10"), test::pt3Body(body()), info()}};
    run = test::runLoader(loadPt3, test::buildPt3(late), 1);
    err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Stored patterns: 2 ..\n"
              "Stored samples : 31 ..\n"
              "Module title   : iff song\n"
              "Module type    : PT3.10 (Protracker IFFMODL)\n"
              "Module length  : 2 patterns\n"
              "Creation date  : 14/03/97 12:30:05\n"
              "Playing time   : 00:02:30\n");
}

// Protracker 3 starts the song at the tempo its song information holds
// when the song runs on the CIA timer; a tempo outside what a tempo
// command can set leaves the usual 125.
TEST(Pt3Loader, TheSongInformationSetsTheStartingTempo) {
    struct Case {
        test::Pt3Timing timing;
        bool infoAfterBody;
        int tempo;
    };
    // Tempos 32 and 255 are the accepted ends, 31 and 256 lie just outside. Flags of 0x101 show
    // that a further bit does no harm, while flags of 0 leave 125 even with a valid 150.
    const Case cases[] = {
        {{150, 0x100}, false, 150}, {{150, 0x100}, true, 150}, {{150, 0x101}, false, 150}, {{32, 0x100}, false, 32},
        {{255, 0x100}, false, 255}, {{150, 0}, false, 125},    {{31, 0x100}, false, 125},  {{256, 0x100}, false, 125},
        {{0, 0x100}, false, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timing.tempo << " " << c.timing.flags << " " << c.infoAfterBody);
        const Pt3Chunk songInfo = test::pt3Info("timed", {1, 1, 99}, {0, 0, 0}, {0, 0, 0}, c.timing);
        Pt3Spec spec{.chunks = {test::pt3Version("PT3.61"), songInfo, test::pt3Body(body())}};
        // The version chunk stays first; only the song information and the body trade places, and
        // neither order may lose the tempo.
        if (c.infoAfterBody) std::swap(spec.chunks[1], spec.chunks[2]);
        const auto run = test::runLoader(loadPt3, test::buildPt3(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(run->module.header.initialTempo, c.tempo);
        EXPECT_EQ(run->module.header.initialSpeed, 6);
    }
}

TEST(Pt3Loader, ChunkLayouts) {
    struct Case {
        std::string what;
        Pt3Spec spec;
        int result;
    };
    Pt3Chunk lyingVersion = test::pt3Version("PT3.00");
    lyingVersion.storedSize = 0x7FFFFFF0;   // the next chunk starts 10 bytes into the data all the same
    Pt3Chunk shortInfo = info();
    shortInfo.data.resize(20);
    Bytes wrongSignature = body();
    // The signature sits after the title, 31 sample headers, two single bytes and 128 orders: 20 +
    // 31 * 30 + 2 + 128 = 1080.
    wrongSignature[1080] = 'X';
    // A wrong form type means another format, while the right form without a usable body is
    // damaged. A rejected body does not end the search, so a good one after it still loads.
    const std::vector<Case> cases = {
        {"every chunk", fullSpec(), ld::Loaded},
        {"only the body", {.chunks = {test::pt3Body(body())}}, ld::Loaded},
        {"unknown chunks are skipped", {.chunks = {{"ABCD", Bytes(37, 0xEE), {}}, test::pt3Body(body()), {"XYZW", {1, 2}, {}}}},
         ld::Loaded},
        {"a version chunk whose size lies", {.chunks = {lyingVersion, test::pt3Body(body())}}, ld::Loaded},
        {"a short song information chunk", {.chunks = {shortInfo, test::pt3Body(body())}}, ld::Loaded},
        {"another form type", {.formType = "8SVX", .chunks = {test::pt3Body(body())}}, ld::NotThisFormat},
        {"no body", {.chunks = {test::pt3Version("PT3.00"), info()}}, ld::Damaged},
        {"a body of no known signature", {.chunks = {test::pt3Body(wrongSignature)}}, ld::Damaged},
        {"a body after a rejected one", {.chunks = {test::pt3Body(wrongSignature), test::pt3Body(body())}}, ld::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = test::runLoader(loadPt3, test::buildPt3(c.spec));
        EXPECT_EQ(run->result, c.result);
        if (c.result == ld::Loaded) EXPECT_EQ(run->module.header.patternCount, 2);
    }
    const Bytes good = test::buildPt3(fullSpec());
    Bytes notForm = good;
    notForm[0] = 'F' + 1;
    EXPECT_EQ(test::runLoader(loadPt3, notForm)->result, ld::NotThisFormat);
    // Eleven bytes are one short of the form header.
    EXPECT_EQ(test::runLoader(loadPt3, Bytes(good.begin(), good.begin() + 11))->result, ld::NotThisFormat);
}

TEST(Pt3Loader, EveryCutOfTheFileLoadsOrFailsCleanly) {
    const Bytes good = test::buildPt3(fullSpec());
    // The body starts after the 12-byte form header and three chunks.
    const std::size_t bodyStart = 12 + (8 + 10) + (8 + 62) + (8 + 11) + 8;
    for (std::size_t size = 0; size < good.size(); size += 13) {
        SCOPED_TRACE(size);
        const auto run = test::runLoader(loadPt3, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        // In steps of 13 only the empty file falls below 12. The body needs its whole 1084-byte
        // header, so the limit is 1211: 1209 bytes are damaged, 1222 load, although patterns and
        // samples are cut short.
        if (size < 12) EXPECT_EQ(run->result, ld::NotThisFormat);
        else if (size < bodyStart + 1084) EXPECT_EQ(run->result, ld::Damaged);
        else EXPECT_EQ(run->result, ld::Loaded);
    }
}

}  // namespace
}  // namespace trv
