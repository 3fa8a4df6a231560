// Every Scream Tracker 3 and Impulse Tracker module of the corpus loads
// through the whole load sequence, with all formats registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "front/register_formats.h"
#include "support/load_sequence_harness.h"

namespace trv {
namespace {

// Passing the error code makes a missing directory yield an empty list instead of an exception.
// The match is case-sensitive and includes the dot.
std::vector<std::filesystem::path> corpusFiles(const std::string& extension) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TRV_CORPUS_DIR, ec))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the same sequence on every run.
    std::sort(files.begin(), files.end());
    return files;
}

void loadsAll(const std::string& extension, const std::string& typePrefix) {
    const auto files = corpusFiles(extension);
    // Skips the test when there is nothing to load, so an absent corpus doesn't count as a
    // failure.
    if (files.empty()) GTEST_SKIP() << "no " << extension << " modules in " << TRV_CORPUS_DIR;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        // A new harness per file keeps one module's state out of the next.
        test::LoadSequenceHarness h;
        registerFormats(h.formats);
        EXPECT_GE(h.loadPath(path.string()), 0);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(h.options.moduleType.rfind(typePrefix, 0), 0u) << h.options.moduleType;
        const auto& m = h.module;
        EXPECT_GE(m.header.channelCount, 1);
        EXPECT_LE(m.header.channelCount, kMaxChannels);
        EXPECT_GT(m.header.songLength, 0);
        int withSamples = 0;
        // Each comparison adds 0 or 1, counting instruments with at least one sub-instrument.
        for (const auto& ins : m.instruments) withSamples += ins.subInstrumentCount > 0;
        EXPECT_GT(withSamples, 0);
        // Every pattern's tracks exist and hold its rows.
        for (int p = 0; p < m.header.patternCount; ++p) {
            const Pattern& pat = m.patterns[static_cast<std::size_t>(p)];
            for (int c = 0; c < m.header.channelCount; ++c) {
                const int t = pat.trackIndex.at(static_cast<std::size_t>(c));
                // The bound is asserted before the track is indexed. A failure leaves the whole
                // function, so later files aren't tried.
                ASSERT_LT(t, m.header.trackCount);
                ASSERT_GE(m.tracks[static_cast<std::size_t>(t)].rows, pat.rows);
            }
        }
    }
}

TEST(TrackerCorpus, EveryS3mLoads) { loadsAll(".s3m", "SCRM (S3M)"); }
TEST(TrackerCorpus, EveryItLoads) { loadsAll(".it", "IMPM "); }

}  // namespace
}  // namespace trv
