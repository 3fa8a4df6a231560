// Every module of the corpus renders to a raw file exactly as long as the
// song scan promised (within one tick), and what it renders is music, not
// silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "front/register_formats.h"
#include "support/corpus.h"
#include "support/load_sequence_harness.h"
#include "support/run_program.h"

namespace trv::test {
namespace {

std::vector<std::int16_t> readPcm(const std::string& path) {
    const auto bytes = readFile(path);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

double rms(const std::vector<std::int16_t>& pcm) {
    if (pcm.empty()) return 0;
    double sum = 0;
    for (const std::int16_t v : pcm) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(pcm.size()));
}

// Sanitizer builds mix about ten times slower: they render a sample of the
// corpus at a low rate, which checks the same length arithmetic.
#ifdef TRV_TEST_SANITIZED
constexpr int kRate = 8000;
constexpr std::size_t kEvery = 7;
#else
constexpr int kRate = 44100;
constexpr std::size_t kEvery = 1;
#endif

class CorpusRender : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CorpusRender, LengthMatchesTheEstimateAndIsNotSilent) {
    const auto files = corpusModules();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << TRV_CORPUS_DIR;
    const std::size_t shard = GetParam();
    TempDir out;
    for (std::size_t i = shard; i < files.size(); i += 4 * kEvery) {
        const std::string file = files[i].string();
        SCOPED_TRACE(files[i].filename().string());
        LoadSequenceHarness harness;
        registerFormats(harness.formats);
        harness.options.frequency = kRate;
        const int estimate = harness.loadPath(file);
        ASSERT_GT(estimate, 0);

        const std::string raw = (out.path() / "out.raw").string();
        RunSetup setup;
        setup.workDir = out.path().string();
        setup.env["HOME"] = out.path().string();
        const RunResult r = runTrv({"--norc", "-f", std::to_string(kRate), "-o", raw, file}, setup);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto pcm = readPcm(raw);
        const double renderedMs = 1000.0 * static_cast<double>(pcm.size()) / kRate;
        // The output runs one tick past the song's end (the tick written
        // while the voices are silenced); one tick at the slowest tempo (32)
        // lasts 78.125 ms. The scan counts in tenths of milliseconds.
        EXPECT_GE(renderedMs, estimate - 1.0) << "estimate " << estimate << " ms";
        EXPECT_LE(renderedMs, estimate + 2500.0 / 32) << "estimate " << estimate << " ms";
        EXPECT_GT(rms(pcm), 300.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusRender, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace trv::test
