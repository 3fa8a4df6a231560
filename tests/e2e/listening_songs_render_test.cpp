// The listening songs rendered by trv: each reaches the loader of its
// layout, and layouts that store the same music play the same PCM as the
// file they were made from, so a field read from the wrong place shows as
// a difference in sound.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/listening_songs.h"
#include "support/pcm_probe.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;

const std::map<std::string, ListeningBytes>& songs() {
    static const auto all = [] {
        std::map<std::string, ListeningBytes> m;
        for (auto& [name, bytes] : listeningSongs()) m.emplace(name, bytes);
        return m;
    }();
    return all;
}

Rendering render(const std::string& name) {
    Rendering r = renderModule(songs().at(name), name, kRate);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return r;
}

TEST(ListeningSongs, EachReachesTheLoaderOfItsLayout) {
    const std::map<std::string, std::string> types = {
        {"listen.mod", "M.K. (4 channel MOD)"},
        {"listen.pt3.iff", "PT3.61 (Protracker IFFMODL)"},
        {"listen-FLT4.mod", "FLT4 (4 channel MOD)"},
        {"listen-FLT8.mod", "FLT8 (8 channel MOD)"},
        {"listen-EXO8.mod", "EXO8 (8 channel MOD)"},
        {"listen-mtn.mod", "MnemoTroN Soundtracker 2.6"},
        {"listen-ice.mod", "MnemoTroN Soundtracker 2.6"},
        {"listen-st.mod", "15 instrument module"},
        {"listen-st-timer.mod", "15 instrument module"},
        {"listen-ust.mod", "15 instrument module"},
        {"listen.sfx", "SoundFX 1.3"},
        {"listen-slow.sfx", "SoundFX 1.3"},
        {"listen-31.sfx", "SoundFX 2.0"},
    };
    ASSERT_EQ(types.size(), songs().size());
    for (const auto& [name, type] : types) {
        SCOPED_TRACE(name);
        const Rendering r = render(name);
        EXPECT_NE(r.err.find("Module type    : " + type + "\n"), std::string::npos) << r.err;
        EXPECT_GT(rmsLevel(r.pcm, 0, r.pcm.size()), 500);
    }
}

// Protracker 3 wraps the very MOD file; Startrekker and the MnemoTroN
// trackers store the same song without its tempo command; SoundFX's two
// layouts hold the same song.
TEST(ListeningSongs, LayoutsOfOneSongPlayAlike) {
    struct Case {
        const char* layout;
        const char* original;
    };
    const Case cases[] = {{"listen.pt3.iff", "listen.mod"},
                          {"listen-mtn.mod", "listen-FLT4.mod"},
                          {"listen-ice.mod", "listen-FLT4.mod"},
                          {"listen-31.sfx", "listen.sfx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const Rendering layout = render(c.layout), original = render(c.original);
        ASSERT_FALSE(original.pcm.empty());
        EXPECT_TRUE(layout.pcm == original.pcm);
    }
}

// The timer tempo of a Soundtracker song (restart byte 0x90: 151 beats a
// minute) plays the same song 125/151 as long as at the usual tempo.
TEST(ListeningSongs, SoundtrackerTimerTempoShortensTheSong) {
    const Rendering usual = render("listen-st.mod"), timed = render("listen-st-timer.mod");
    ASSERT_FALSE(usual.pcm.empty());
    const double ratio = static_cast<double>(timed.pcm.size()) / static_cast<double>(usual.pcm.size());
    EXPECT_NEAR(ratio, 125.0 / 151.0, 0.01);
}

}  // namespace
}  // namespace trv::test
