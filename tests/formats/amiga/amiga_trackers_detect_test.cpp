// Oktalyzer, DIGI Booster, Quadra Composer and SoundFX files among the
// other formats: with the whole registry in probe order each fixture
// reaches its own loader, none of the four claims a file of another format
// (corpus modules, fixtures of the PC formats), and every mutant of each
// fixture loads or is turned away within bounds, and some of them play.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "front/register_formats.h"
#include "model/flags.h"
#include "support/corpus.h"
#include "support/digi_writer.h"
#include "support/emod_writer.h"
#include "support/load_sequence_harness.h"
#include "support/mod_fixture.h"
#include "support/damage_sweep.h"
#include "support/mutations.h"
#include "support/okt_writer.h"
#include "support/pc_module_builders.h"
#include "support/player_harness.h"
#include "support/sfx_writer.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;

// Each builder fills a writer's spec with two patterns, a looped and a plain sample and two cells,
// and returns the finished file as bytes. The table in formatCases() pairs the builders with the
// loader and registry id expected to take them, and the parameterised tests build their bytes from
// it. One of these walks a freshly filled registry and then asks the rival loaders directly; the
// other hands damaged copies to the fixture's own loader. The last test turns the question round
// and gives foreign modules to the loaders in kLoaders.
Bytes wave() { return test::squareWave(16, 4); }

// A layout entry of 1 makes a position a pair, so {1, 0, 1, 0} gives channels 0-1, 2, 3-4 and 5,
// and the second cell sits on the last of them. Sample numbers count from 0 here: sample 2 is
// "plain", behind the empty slot "none".
Bytes oktFixture() {
    test::OktSpec spec;
    spec.channelLayout = {1, 0, 1, 0};
    spec.patternRows = {16, 8};
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopLength = 32, .mode = 0}, {.name = "none"},
                    {.name = "plain", .data = wave(), .mode = 1}};
    spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0, .effect = 31, .param = 0x48},
                  {.pattern = 1, .row = 3, .channel = 5, .note = 20, .sample = 2, .effect = 10, .param = 0x37}};
    return test::buildOkt(spec);
}

Bytes digiFixture(bool packed) {
    test::DigiSpec spec;
    spec.packed = packed;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopLength = 32}, {.name = "plain", .data = wave()}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 0xA, .param = 0x04},
                  {.pattern = 1, .row = 5, .channel = 3, .period = 320, .instrument = 2, .effect = 0xE, .param = 0x41}};
    return test::buildDigi(spec);
}

// Cells name a directory entry, not a pattern: entry 0 is pattern 1 with 16 rows, entry 1 is
// pattern 0 with 32. Loop bounds are in words, so 4 and 16 mean bytes 8 to 40, the same loop the
// other fixtures give.
Bytes emodFixture() {
    test::EmodSpec spec;
    spec.directory = {{1, 16}, {0, 32}};
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = wave(), .looped = true, .loopStartWords = 4, .loopLengthWords = 16}, {.name = "plain", .data = wave()}};
    spec.cells = {{.entry = 0, .row = 0, .channel = 0, .instrument = 1, .note = 12, .effect = 0x3, .param = 0x10},
                  {.entry = 1, .row = 3, .channel = 2, .instrument = 2, .note = 20, .effect = 0xA, .param = 0x20}};
    return test::buildEmod(spec);
}

// The loop start is in bytes but its length in words, so 16 stands for 32 bytes.
Bytes sfxFixture(int slots) {
    test::SfxSpec spec;
    spec.sampleSlots = slots;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopLengthWords = 16}, {.name = "plain", .data = wave()}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 2, .param = 0x03},
                  {.pattern = 1, .row = 3, .channel = 2, .period = 320, .instrument = 2, .effect = 5, .param = 0x02}};
    return test::buildSfx(spec);
}

struct FormatCase {
    std::string name;
    std::string id;              // the registry entry that must take it
    LoaderFn loader;
    std::function<Bytes()> build;
    std::vector<int> accepted;   // what its loader may answer for a damaged copy
};

// Without this, a failing case would be printed by GoogleTest as the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// DIGI Booster's rows also accept Damaged, because its loader gives that answer once the signature
// has matched, for example for 65 channels. Variants of one format share id and loader but need
// names of their own.
const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {"Okt", "OKT", loadOkt, oktFixture, {ld::Loaded, ld::NotThisFormat}},
        {"DigiPlain", "DIGI", loadDigi, [] { return digiFixture(false); }, {ld::Loaded, ld::NotThisFormat, ld::Damaged}},
        {"DigiPacked", "DIGI", loadDigi, [] { return digiFixture(true); }, {ld::Loaded, ld::NotThisFormat, ld::Damaged}},
        {"Emod", "EMOD", loadEmod, emodFixture, {ld::Loaded, ld::NotThisFormat}},
        {"Sfx15", "SFX", loadSfx, [] { return sfxFixture(15); }, {ld::Loaded, ld::NotThisFormat}},
        {"Sfx31", "SFX", loadSfx, [] { return sfxFixture(31); }, {ld::Loaded, ld::NotThisFormat}},
    };
    return cases;
}

const LoaderFn kLoaders[] = {loadOkt, loadDigi, loadEmod, loadSfx};

class AmigaTrackerFiles : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AmigaTrackerFiles, ReachItsOwnLoaderInProbeOrder) {
    const FormatCase& c = GetParam();
    FormatRegistry registry;
    registerFormats(registry);
    const Bytes bytes = c.build();
    std::string claimedBy;
    // The first loader with an answer other than NotThisFormat ends the walk, so even Damaged
    // counts as a claim. If none claims the bytes, claimedBy stays empty and the comparison below
    // fails.
    for (const FormatEntry& f : registry.formats()) {
        if (test::runLoader(f.loader, bytes)->result != ld::NotThisFormat) {
            claimedBy = f.id;
            break;
        }
    }
    EXPECT_EQ(claimedBy, c.id);
    // The walk stops at the first claim and so says nothing about loaders further down; asking the
    // other three directly covers them whatever the order.
    for (const LoaderFn loader : kLoaders)
        if (loader != c.loader) {
            EXPECT_EQ(test::runLoader(loader, bytes)->result, ld::NotThisFormat);
        }
}

TEST_P(AmigaTrackerFiles, MutantsLoadOrAreRefused) {
    const FormatCase& c = GetParam();
    // DIGI Booster warns about damaged patterns whatever the verbosity.
    testing::internal::CaptureStderr();
    // The 1600 bytes reach just past DIGI Booster's 1572-byte header. The minimum of 300 keeps the
    // sweep from passing when nearly every mutant is merely refused.
    test::expectMutantsLoadOrAreRefused(c.loader, c.build(),
                                        {.accepted = c.accepted, .denseHeaderBytes = 1600, .minLoaded = 300});
    testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Formats, AmigaTrackerFiles, ::testing::ValuesIn(formatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(AmigaTrackerLoaders, ClaimNoFileOfAnotherFormat) {
    std::vector<std::pair<std::string, Bytes>> others;
    test::ModFixture mod;
    // SoundFX files carry the word SONG as their tag, so a sample name full of it checks that such
    // text elsewhere brings no claim.
    mod.sample(0, wave(), "SONG SONG SONG SONG");
    mod.set(0, 0, 0, test::ModCell{428, 1, 0xC, 0x20});
    others.emplace_back("mod", mod.build());
    // The signature changes only after the first copy is built, so the list holds two versions of
    // the same song.
    mod.signature = "";
    others.emplace_back("tagless mod", mod.build());
    others.emplace_back("stm", test::buildStm({}));
    others.emplace_back("mtm", test::buildMtm({}));
    others.emplace_back("669", test::build669({}));
    others.emplace_back("far", test::buildFar({}));
    others.emplace_back("ult", test::buildUlt({}));
    for (const auto& [name, bytes] : others)
        for (const LoaderFn loader : kLoaders) {
            EXPECT_EQ(test::runLoader(loader, bytes)->result, ld::NotThisFormat) << name;
        }

    for (const auto& path : test::corpusModules())
        for (const LoaderFn loader : kLoaders) {
            // A new harness for each pair of file and loader keeps one load from influencing the
            // next.
            test::LoadSequenceHarness h(loader);
            EXPECT_EQ(h.loadPath(path.string()), ld::NotThisFormat) << path.filename();
        }
}

}  // namespace
}  // namespace trv
