// STM, STX, MTM, 669, FAR, ULT, PTM, 15-instrument Soundtracker and
// Protracker 3 IFF modules rendered by trv: each plays for
// the time its song scan estimates, at the tempo its format sets, and a
// held note sounds at the pitch of its key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/m15_writer.h"
#include "support/mod_fixture.h"
#include "support/pc_module_builders.h"
#include "support/held_note_render.h"
#include "support/pcm_probe.h"
#include "support/pt3_writer.h"
#include "support/ptm_writer.h"

namespace trv::test {
namespace {

// Frames per second of the render. At tempo 125 a tick lasts 2.5 / 125 s = 20 ms, which is 160
// frames.
constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave

// The qualifier is needed: this two-argument function hides the three-argument one of trv::test,
// so an unqualified call would not compile.
double keyFrequency(double c4Rate, int key) { return test::keyFrequency(c4Rate, key, kWavePeriod); }

using RenderCase = HeldNoteSong;

// Holds no state: a case carries the file name, the function that builds the module, and the
// format name, ticks, tempo and frequency to expect.
class PcFormatRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PcFormatRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) { expectPlaysItsTicksAtItsPitch(GetParam(), kRate); }

// The loop spans the whole sample, its end one past the last byte, so the note is held instead of
// running out with the data.
StmSample wave(int volume = 64) {
    StmSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopStart = 0;
    s.loopEnd = static_cast<int>(s.data.size());
    s.volume = volume;
    return s;
}

// One note on row 0 and nothing after it: 64 rows at speed 2 make 128 ticks, 2.56 s at tempo 125.
Bytes stmSong() {
    StmSpec spec;
    spec.tempo = 0x20;   // speed 2
    spec.samples = {wave()};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 64}};
    return buildStm(spec);
}

// The same tempo byte, sample and cell as in stmSong, so both formats must give the same length
// and pitch.
Bytes stxSong() {
    StxSpec spec;
    spec.tempo = 0x20;
    spec.samples = {wave()};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 64}};
    return buildStx(spec);
}

// A cell is packed in three bytes: b0 holds note 36 in its upper six bits, b1 the instrument's low
// four bits (1) and the effect (F), b2 the parameter. The cell goes in track 1 because track 0
// stands for an empty one in this format.
Bytes mtmSong() {
    MtmSpec spec;
    MtmSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    // Key 60, instrument 1, F02 (speed 2).
    spec.cells = {{.track = 1, .row = 0, .b0 = 36 << 2, .b1 = 0x1F, .b2 = 0x02}};
    return buildMtm(spec);
}

// The break row is the last one played, so rows 0 to 15 at speed 4 make 64 ticks; at tempo 80,
// 31.25 ms each, that is 2 s.
Bytes song669() {
    Spec669 spec;
    Sample669 s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopStart = 0;
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    spec.speeds = {4};
    spec.breakRows = {15};
    // Key 60, instrument 1, volume 15 (60).
    spec.cells = {{.row = 0, .channel = 0, .b0 = 36 << 2, .b1 = 0x0F, .b2 = 0xFF}};
    return build669(spec);
}

// Instruments count from 0 here, unlike in stmSong. The 16 rows take 6 ticks each: 96 ticks at
// tempo 120, again 2 s.
Bytes farSong() {
    FarSpec spec;
    spec.defaultTempo = 4;   // 480 / 4: tempo 120
    spec.patternRows = {16};
    FarSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loop = true;
    s.loopEnd = static_cast<int>(s.data.size());
    spec.samples = {s};
    spec.cells = {{.row = 0, .channel = 0, .note = 25, .instrument = 0, .volume = 0xFF}};
    return buildFar(spec);
}

// Flag 8 turns the loop on. The upper half of effects is the first effect and takes param1, so the
// 2 belongs there and param2 stays 0.
Bytes ultSong() {
    UltSpec spec;
    UltSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    s.flags = 8;
    s.volume = 255;
    spec.samples = {s};
    // Key 60, sample 1, first effect F (speed 2).
    spec.channelEvents = {{{.note = 37, .sample = 1, .effects = 0xF0, .param2 = 0, .param1 = 2}}};
    return buildUlt(spec);
}

// Notes count from 1 in this format, so 49 is key 48.
Bytes ptmSong() {
    PtmSpec spec;
    PtmSample s;
    s.type = 1 | 4;   // looped
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    // Key 48 (C-4 at the sample's middle-C rate), F02 (speed 2), volume 64.
    spec.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0x0F, .param = 2, .volume = 64}};
    return buildPtm(spec);
}

// Period 428 (key 48) with Fxx speed 2 on a looped square wave.
template <typename Fixture>
void holdSquareWave(Fixture& f) {
    // Slot 0 is what a cell calls instrument 1. Both fixtures take the same calls, hence the
    // template.
    f.sample(0, squareWave(kWavePeriod, 16), "wave");
    f.set(0, 0, 0, {428, 1, 0xF, 0x02});
}

// The loop length is copied from the sample's length, so holdSquareWave has to place the sample
// first.
Bytes m15Song() {
    M15Fixture f;
    holdSquareWave(f);
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    return f.build();
}

// The body chunk is a complete module from ModFixture, so the expected ticks, tempo and pitch
// equal those of m15Song.
Bytes pt3Song() {
    ModFixture f;
    holdSquareWave(f);
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    return buildPt3({.chunks = {pt3Version("PT3.00"), pt3Info("iff", {1, 1, 97}, {0, 0, 0}, {0, 0, 3}), pt3Body(f.build())}});
}

// Ticks are written as rows times speed. The rate, 8363 or 8287, depends on the format: 8287 is
// the PAL Amiga clock over period 428 (3546895 / 428). The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PcFormatRender,
    ::testing::Values(RenderCase{"Stm", "song.stm", stmSong, "!Scream! (STM)", 64 * 2, 125, keyFrequency(8363, 60)},
                      RenderCase{"Stx", "song.stx", stxSong, "STMIK 0.2 (STX)", 64 * 2, 125, keyFrequency(8363, 60)},
                      RenderCase{"Mtm", "song.mtm", mtmSong, "MTM", 64 * 2, 125, keyFrequency(8287, 60)},
                      // 669: tempo 80, the pattern's speed 4, broken after row 15.
                      RenderCase{"Composer669", "song.669", song669, "669", 16 * 4, 80, keyFrequency(8287, 60)},
                      RenderCase{"Far", "song.far", farSong, "Farandole Composer 1.0", 16 * 6, 120, keyFrequency(8287, 60)},
                      RenderCase{"Ult", "song.ult", ultSong, "Ultra Tracker V0004", 64 * 2, 125, keyFrequency(8287, 60)},
                      RenderCase{"Ptm", "song.ptm", ptmSong, "PTMF 2.03 (PTM)", 64 * 2, 125, keyFrequency(8363, 48)},
                      RenderCase{"M15", "song.mod", m15Song, "15 instrument module", 64 * 2, 125, keyFrequency(8287, 48)},
                      RenderCase{"Pt3", "song.iff", pt3Song, "PT3.00 (Protracker IFFMODL)", 64 * 2, 125,
                                 keyFrequency(8287, 48)}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
