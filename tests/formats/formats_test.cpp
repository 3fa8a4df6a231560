// What every module format owes the others, for each row of the format
// table: its files reach its own loader in probe order and no other loader
// takes them, it takes no corpus module of another format, and damaged
// copies of its files load or are refused within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "front/register_formats.h"
#include "support/corpus.h"
#include "support/format_table.h"
#include "support/load_sequence_harness.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::FormatFixture;
using test::FormatRow;
using test::formatTable;

// The table follows the registry entry by entry, so a new format cannot
// miss its row, and the probe order the table states is the real one.
TEST(FormatTable, HasOneRowPerRegisteredFormatInProbeOrder) {
    FormatRegistry registry;
    registerFormats(registry);
    ASSERT_EQ(registry.formats().size(), formatTable().size());
    for (std::size_t i = 0; i < formatTable().size(); ++i) {
        const FormatEntry& entry = registry.formats()[i];
        const FormatRow& row = formatTable()[i];
        EXPECT_EQ(entry.id, row.id) << i;
        EXPECT_EQ(entry.description, row.description) << i;
        EXPECT_EQ(entry.loader, row.loader) << row.description;
        EXPECT_FALSE(row.fixtures.empty()) << row.description;
        EXPECT_TRUE(row.heldNote.build) << row.description;
    }
}

struct FixtureCase {
    const FormatRow* row;
    const FormatFixture* fixture;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.fixture->name; }

std::vector<FixtureCase> fixtureCases() {
    std::vector<FixtureCase> cases;
    for (const FormatRow& row : formatTable())
        for (const FormatFixture& f : row.fixtures) cases.push_back({&row, &f});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.fixture->name; }

class FormatFiles : public ::testing::TestWithParam<FixtureCase> {};

// The file reaches its loader with the whole registry in probe order, and
// every other loader turns it away on its own too, so that a change of
// order cannot hand it to the wrong one.
TEST_P(FormatFiles, ReachTheirOwnLoaderAndNoOther) {
    const FixtureCase& c = GetParam();
    const test::Bytes bytes = c.fixture->build();
    FormatRegistry registry;
    registerFormats(registry);
    std::string claimedBy;
    for (const FormatEntry& f : registry.formats())
        if (test::runLoader(f.loader, bytes)->result != ld::NotThisFormat) {
            claimedBy = f.description;
            break;
        }
    EXPECT_EQ(claimedBy, c.row->description);
    EXPECT_EQ(test::runLoader(c.row->loader, bytes)->result, ld::Loaded);
    for (const FormatRow& other : formatTable())
        if (other.loader != c.row->loader) {
            EXPECT_EQ(test::runLoader(other.loader, bytes)->result, ld::NotThisFormat) << other.description;
        }
}

// Every mutant of the file loads or is refused with the format's codes,
// stays within bounds, and some of those that load play to their end.
TEST_P(FormatFiles, MutantsLoadOrAreRefused) {
    const FixtureCase& c = GetParam();
    // Some loaders warn about damaged patterns whatever the verbosity.
    testing::internal::CaptureStderr();
    test::expectMutantsLoadOrAreRefused(c.row->loader, c.fixture->build(), c.row->damage);
    testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatFiles, ::testing::ValuesIn(fixtureCases()), caseName);

class FormatLoaders : public ::testing::TestWithParam<const FormatRow*> {};

void PrintTo(const FormatRow* row, std::ostream* os) { *os << row->description; }

bool ownsCorpusFile(const FormatRow& row, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return std::any_of(row.corpusSuffixes.begin(), row.corpusSuffixes.end(), [&](const std::string& suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

// Through the whole load sequence (unpacking included), the loader takes
// no real module of another format.
TEST_P(FormatLoaders, ClaimNoCorpusModuleOfAnotherFormat) {
    const FormatRow& row = *GetParam();
    const auto files = test::corpusModules();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << TRV_CORPUS_DIR;
    for (const auto& path : files) {
        if (ownsCorpusFile(row, path)) continue;
        test::LoadSequenceHarness h(row.loader);
        EXPECT_EQ(h.loadPath(path.string()), ld::NotThisFormat) << path.filename();
    }
}

std::vector<const FormatRow*> rows() {
    std::vector<const FormatRow*> all;
    for (const FormatRow& row : formatTable()) all.push_back(&row);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatLoaders, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<const FormatRow*>& info) { return info.param->heldNote.name; });

}  // namespace
}  // namespace trv
