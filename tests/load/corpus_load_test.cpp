// Every module of the shared corpus loads through the whole load sequence,
// with all formats registered, as the module type its format must give,
// into a Module whose tables hold together, with the load report a user
// sees at the first verbosity level.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "front/register_formats.h"
#include "support/corpus.h"
#include "support/load_sequence_harness.h"

namespace trv::test {

void PrintTo(const CorpusFormat& f, std::ostream* os) { *os << f.suffix; }

namespace {

// What holds for a loaded Module of any format: patterns point at tracks
// that exist and hold their rows, instruments at samples that exist, and
// envelopes own as many points as they count.
void expectConsistent(const Module& m) {
    const ModuleHeader& h = m.header;
    EXPECT_GE(h.channelCount, 1);
    EXPECT_LE(h.channelCount, kMaxChannels);
    EXPECT_GT(h.songLength, 0);
    ASSERT_GE(m.patterns.size(), static_cast<std::size_t>(h.patternCount));
    for (int p = 0; p < h.patternCount; ++p) {
        const Pattern& pattern = m.patterns[static_cast<std::size_t>(p)];
        ASSERT_GE(pattern.trackIndex.size(), static_cast<std::size_t>(h.channelCount)) << "pattern " << p;
        for (int c = 0; c < h.channelCount; ++c) {
            const int t = pattern.trackIndex[static_cast<std::size_t>(c)];
            ASSERT_GE(t, 0) << "pattern " << p;
            ASSERT_LT(t, h.trackCount) << "pattern " << p;
            ASSERT_LT(static_cast<std::size_t>(t), m.tracks.size()) << "pattern " << p;
            EXPECT_GE(m.tracks[static_cast<std::size_t>(t)].rows, pattern.rows) << "pattern " << p;
        }
    }
    int withSamples = 0;
    for (const Instrument& ins : m.instruments) {
        ASSERT_LE(static_cast<std::size_t>(ins.subInstrumentCount), ins.subInstruments.size());
        for (int s = 0; s < ins.subInstrumentCount; ++s)
            EXPECT_LT(ins.subInstruments[static_cast<std::size_t>(s)].sampleIndex, static_cast<int>(m.samples.size()));
        EXPECT_EQ(static_cast<int>(ins.volumePoints.size()), ins.volumeEnvelope.pointCount);
        EXPECT_EQ(static_cast<int>(ins.panPoints.size()), ins.panEnvelope.pointCount);
        withSamples += ins.subInstrumentCount > 0;
    }
    EXPECT_GT(withSamples, 0);
}

class CorpusModules : public ::testing::TestWithParam<CorpusFormat> {};

TEST_P(CorpusModules, LoadAsTheirFormat) {
    const CorpusFormat& format = GetParam();
    const auto files = corpusModules(format.suffix);
    if (files.empty()) GTEST_SKIP() << "no " << format.suffix << " modules in " << TRV_CORPUS_DIR;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        LoadSequenceHarness h;
        registerFormats(h.formats);
        h.options.verbosity = 1;
        testing::internal::CaptureStderr();
        const int estimate = h.loadPath(path.string());
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_GT(estimate, 0) << report;
        EXPECT_EQ(h.options.moduleType.rfind(format.moduleType, 0), 0u) << h.options.moduleType;
        expectConsistent(h.module);

        std::vector<std::string> lines{"Module type    : " + format.moduleType, "Tracker name   : ", "Module length  : ",
                                       "Channels       : ", "Estimated time : "};
        lines.insert(lines.end(), format.reportLines.begin(), format.reportLines.end());
        for (const std::string& line : lines) EXPECT_NE(report.find(line), std::string::npos) << "no \"" << line << "\" in\n" << report;
        // The instrument tables wait for the second level.
        EXPECT_EQ(report.find("Instrument name"), std::string::npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CorpusModules, ::testing::ValuesIn(corpusFormats()), [](const auto& info) {
    std::string name = info.param.suffix.substr(1);
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
});

// A file of a format the table does not name would be left out of every
// corpus test.
TEST(CorpusModules, EveryFileHasAFormat) {
    for (const auto& path : corpusModules()) EXPECT_NE(corpusFormatOf(path), nullptr) << path;
}

}  // namespace
}  // namespace trv::test
