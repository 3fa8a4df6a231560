#include "support/held_note_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/pcm_probe.h"

namespace trv::test {

void PrintTo(const HeldNoteSong& song, std::ostream* os) { *os << song.name; }

double keyFrequency(double c4Rate, int key, int wavePeriod) {
    return c4Rate * 6864.0 / 6847.0 * std::pow(2.0, (key - 48) / 12.0) / wavePeriod;
}

void expectPlaysItsTicksAtItsPitch(const HeldNoteSong& song, int rate) {
    const Rendering r = renderModule(song.build(), song.file, rate, {}, song.companions ? song.companions() : CompanionFiles{});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : " + song.type + "\n"), std::string::npos) << r.err;
    // Every tick renders its length truncated to whole frames.
    const int tick = 250 * rate / (100 * song.tempo);
    const int frames = song.ticks * tick;
    // The song's ticks, then the one tick the end-of-song drain writes.
    EXPECT_GE(static_cast<int>(r.pcm.size()), frames);
    EXPECT_LE(static_cast<int>(r.pcm.size()), frames + tick);
    // The scan estimates the exact time of the ticks.
    const int ms = song.ticks * 2500 / song.tempo;
    char estimate[64];
    std::snprintf(estimate, sizeof estimate, "Estimated time : %dmin%02ds\n", (ms + 500) / 60000,
                  ((ms + 500) / 1000) % 60);
    EXPECT_NE(r.err.find(estimate), std::string::npos) << r.err;
    // The note holds from the start to the end: measure its middle. At these
    // keys the mixer's periods are within a few hundredths of a semitone of
    // the key's; a format's C-4 rate 16 cents off (0.9%) is well outside.
    const std::size_t quarter = r.pcm.size() / 4;
    EXPECT_NEAR(crossingFrequency(r.pcm, rate, quarter, 3 * quarter), song.frequency, song.frequency * 0.003);
    EXPECT_GT(peakLevel(r.pcm, quarter, 3 * quarter), 1000);
}

}  // namespace trv::test
