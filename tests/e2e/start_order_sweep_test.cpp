// Every module of the corpus, started at every order of its song without
// looping, ends by itself, and no later than the scan's estimate for that
// start says (one tick aside). Some of them keep several tunes in one order
// list; a start inside a tune the song never reaches once played for ever.
#include <gtest/gtest.h>

#include <algorithm>

#include "front/register_formats.h"
#include "mixer/event_words.h"
#include "player/player.h"
#include "player/song_scan.h"
#include "support/corpus.h"
#include "support/load_sequence_harness.h"
#include "support/player_harness.h"

namespace trv::test {
namespace {

// The time one module may play past its estimate before the run counts as
// endless (the estimate is exact to a tick; a slow tick lasts 78 ms).
constexpr int kSlackSeconds = 2;
// The mixer's cost grows with the rate; the sequencer's does not.
constexpr int kSweepRate = 1000;

class StartOrderSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StartOrderSweep, EveryStartEndsByItself) {
    const auto files = corpusModules();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << TRV_CORPUS_DIR;
    for (std::size_t i = GetParam(); i < files.size(); i += 4) {
        SCOPED_TRACE(files[i].filename().string());
        LoadSequenceHarness load;
        registerFormats(load.formats);
        ASSERT_GE(load.loadPath(files[i].string()), 0);
        const int length = std::clamp(load.module.header.songLength, 0, 256);
        for (int start = 0; start < length; ++start) {
            SCOPED_TRACE("start order " + std::to_string(start));
            Module scanned = load.module;
            Options scanOptions = load.options;
            scanOptions.startOrder = start;
            const int estimateMs = scanSong(scanned, scanOptions);

            PlayerHarness h(load.module, load.options.flags);
            h.options.frequency = kSweepRate;
            h.options.startOrder = start;
            h.options.timeLimit = estimateMs / 1000 + kSlackSeconds;
            double elapsed = 0;
            h.onWord = [&elapsed](Player& p, int word) {
                if (decodeEventWord(word).kind == EventKind::End) elapsed = p.song().elapsed;
            };
            ASSERT_EQ(h.play(), 0);
            ASSERT_TRUE(h.ended);
            // The time limit ends a run only once the time played passes it.
            EXPECT_LE(elapsed, h.options.timeLimit) << "estimate " << estimateMs << " ms";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, StartOrderSweep, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace trv::test
