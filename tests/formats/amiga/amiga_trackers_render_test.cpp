// Oktalyzer, DIGI Booster, Quadra Composer and SoundFX modules rendered by
// trv: each plays for the time its song scan estimates, at the tempo its
// format sets (SoundFX's from its timer delay), and a held note sounds at
// the pitch of its key (for Oktalyzer on the last channel of a pair).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/digi_writer.h"
#include "support/emod_writer.h"
#include "support/okt_writer.h"
#include "support/pc_module_builders.h"
#include "support/held_note_render.h"
#include "support/pcm_probe.h"
#include "support/sfx_writer.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave
constexpr int kC4Rate = 8287;     // what these formats play key 48 at

// A key's frequency at the C-4 rate these formats play key 48 at.
double keyFrequency(int key) { return test::keyFrequency(kC4Rate, key, kWavePeriod); }

using RenderCase = HeldNoteSong;

class AmigaTrackerRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(AmigaTrackerRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) { expectPlaysItsTicksAtItsPitch(GetParam(), kRate); }

Bytes oktSong() {
    OktSpec spec;
    spec.channelLayout = {1, 0, 0, 1};   // the first and last positions play pairs: channels 0, 1 and 4, 5
    spec.speed = 3;
    spec.patternRows = {32};
    // 7-bit data: the loader doubles it.
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16, 60), .loopStart = 0, .loopLength = 512, .mode = 0}};
    spec.cells = {{.row = 0, .channel = 5, .note = 13, .sample = 0}};
    return buildOkt(spec);
}

Bytes digiSong() {
    DigiSpec spec;
    spec.packed = true;
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .loopLength = 512}};
    // C-4 with F02: speed 2.
    spec.cells = {{.row = 0, .channel = 2, .period = 428, .instrument = 1, .effect = 0xF, .param = 2}};
    return buildDigi(spec);
}

Bytes emodSong() {
    EmodSpec spec;
    spec.tempo = 150;
    spec.directory = {{0, 32}};
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .looped = true, .loopStartWords = 0, .loopLengthWords = 256}};
    // Note index 12 (C-4) with F03: speed 3.
    spec.cells = {{.row = 0, .channel = 1, .instrument = 1, .note = 12, .effect = 0xF, .param = 3}};
    return buildEmod(spec);
}

Bytes sfxSong() {
    SfxSpec spec;
    spec.timerDelay = 20000;   // tempo 88
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .loopLengthWords = 256}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1}};
    return buildSfx(spec);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AmigaTrackerRender,
    ::testing::Values(RenderCase{"Okt", "song.okt", oktSong, "Oktalyzer", 32 * 3, 125, keyFrequency(48)},
                      RenderCase{"Digi", "song.digi", digiSong, "DIGI Booster V1.6", 64 * 2, 125, keyFrequency(48)},
                      RenderCase{"Emod", "song.emod", emodSong, "EMOD v1 (Quadra Composer)", 32 * 3, 150, keyFrequency(48)},
                      RenderCase{"Sfx", "song.sfx", sfxSong, "SoundFX 1.3", 64 * 6, 88, keyFrequency(48)}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
