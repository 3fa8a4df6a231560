// Every module of the corpus renders to a raw file as long as the song
// scan promised (within one tick, less the frames that truncating every
// tick drops), and what it renders is music, not silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "front/register_formats.h"
#include "model/flags.h"
#include "support/corpus.h"
#include "support/load_sequence_harness.h"
#include "support/player_harness.h"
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

// The frames the song's ticks render: each tick truncated to whole frames
// at the tempo in force when the tick before it ended (the first at the
// song's starting tempo). The ticks and their tempos come from playing the
// loaded module in the player harness, which runs the same sequencer.
std::int64_t tickFrames(LoadSequenceHarness& load) {
    const bool scaled = (load.options.flags & flags::TickScaling) != 0;
    const int start = load.module.scan.orders[0].tempo > 0 ? load.module.scan.orders[0].tempo
                                                            : std::max(1, load.module.header.initialTempo);
    PlayerHarness h(std::move(load.module), load.options.flags);
    h.options.frequency = 8000;   // the tick count does not depend on the rate
    if (h.play() != 0) return -1;
    const auto frames = [scaled](int tempo) -> std::int64_t {
        const std::int64_t t = std::max(1, tempo);
        return scaled ? std::int64_t{66} * kRate / (100 * t) : std::int64_t{25} * kRate / (10 * t);
    };
    std::int64_t total = 0;
    int tempo = start;
    for (const TickRecord& t : h.ticks) {
        total += frames(tempo);
        tempo = t.tempo;
    }
    return total;
}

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
        // Every tick renders its length truncated to whole frames, while the
        // scan counts exact time: each tick may come out up to one frame
        // short, and the song has at most as many ticks as fit in the
        // estimate at the fastest tempo (255, 2500 / 255 ms a tick).
        const double ticks = estimate / (2500.0 / 255);
        const double truncated = ticks * 1000.0 / kRate;
        EXPECT_GE(renderedMs, estimate - truncated - 1.0) << "estimate " << estimate << " ms";
        EXPECT_LE(renderedMs, estimate + 2500.0 / 32) << "estimate " << estimate << " ms";
        // Exactly: the song's truncated ticks, then at most the one tick
        // written while the voices are silenced.
        const std::int64_t frames = tickFrames(harness);
        ASSERT_GT(frames, 0);
        EXPECT_GE(static_cast<std::int64_t>(pcm.size()), frames);
        EXPECT_LE(static_cast<std::int64_t>(pcm.size()), frames + kRate * 25 / 320);
        EXPECT_GT(rms(pcm), 300.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusRender, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace trv::test
