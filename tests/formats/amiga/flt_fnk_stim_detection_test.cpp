// Startrekker, Funktracker and Slamtilt files reach their own loaders with
// the whole registry in probe order, and none of the three takes a module
// of the corpus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "front/register_formats.h"
#include "support/corpus.h"
#include "support/fnk_fixture.h"
#include "support/load_sequence_harness.h"
#include "support/single_loader_run.h"
#include "support/startrekker_fixture.h"
#include "support/stim_fixture.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// description is compared with the text of the registry entry, so it must match the registered
// description exactly.
struct Loader {
    const char* description;
    LoaderFn load;
};

// The probe-order test picks these rows by index, 0 to 2, so a new or moved row means changing
// those indexes too.
const Loader kLoaders[] = {
    {"Startrekker/Audio Sculpture", loadStartrekker},
    {"Funktracker", loadFnk},
    {"Slamtilt", loadStim},
};

TEST(AmigaTrackerDetection, EachFixtureReachesItsLoaderInProbeOrder) {
    FormatRegistry registry;
    registerFormats(registry);
    // Returns the description of the first registered loader that answers anything but
    // NotThisFormat. A loader that answers Damaged therefore counts as having claimed the file,
    // and an earlier one doing so would fail the test. The result is empty when no loader claims
    // the bytes.
    const auto claimedBy = [&](const Bytes& bytes) {
        for (const FormatEntry& f : registry.formats())
            if (test::runLoader(f.loader, bytes)->result != ld::NotThisFormat) return f.description;
        return std::string();
    };
    const Bytes wave(64, 0x20);
    test::StartrekkerFixture flt;
    flt.base.sample(0, wave);
    flt.set(0, 0, 5, test::ModCell{428, 1, 0, 0});
    test::FnkSpec fnk;
    fnk.instruments = {{.name = "w", .data = wave}};
    fnk.cells = {{.row = 0, .channel = 1, .note = 24}};
    test::StimSpec stim;
    stim.samples = {{.data = wave}};
    stim.cells = {{.row = 0, .channel = 2, .note = 14, .instrument = 1}};
    EXPECT_EQ(claimedBy(flt.build()), kLoaders[0].description);
    EXPECT_EQ(claimedBy(test::buildFnk(fnk)), kLoaders[1].description);
    EXPECT_EQ(claimedBy(test::buildStim(stim)), kLoaders[2].description);
}

TEST(AmigaTrackerDetection, NoCorpusModuleIsClaimed) {
    const auto files = test::corpusModules();
    // An absent corpus skips the test, since the loop below would otherwise pass without having
    // checked a file.
    if (files.empty()) GTEST_SKIP() << "no corpus at " << TRV_CORPUS_DIR;
    for (const auto& path : files)
        for (const Loader& l : kLoaders) {
            // A new harness for each pair of file and loader keeps one load from leaving state
            // behind for the next.
            test::LoadSequenceHarness h(l.load);
            EXPECT_EQ(h.loadPath(path.string()), ld::NotThisFormat) << l.description << " claims " << path.filename();
        }
}

}  // namespace
}  // namespace trv
