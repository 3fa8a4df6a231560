// Envelopes, fadeout and auto-vibrato of Fast Tracker II instruments, from
// the file to the voice: each case writes an XM with the fixture writer,
// loads it through the real load sequence and plays it, then reads the
// voice volume, the pan word or the pitch word tick by tick from a note at
// row 0 of channel 0 (6 ticks per row unless a case says otherwise).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "model/flags.h"
#include "support/load_sequence_harness.h"
#include "support/player_harness.h"
#include "support/test_names.h"
#include "support/xm_fixture.h"

namespace trv {
namespace {

using test::XmCell;
using test::XmEnvelope;
using test::XmInstrument;
using test::XmModule;
using test::XmPattern;
using test::XmSample;

constexpr std::uint8_t kNote = 49;      // C-4
constexpr std::uint8_t kKeyOff = 97;
constexpr int kRows = 8;

using test::Probe;

struct XmEnvCase {
    std::string name;
    std::function<void(XmInstrument&)> instrument;   // one 64-volume sample, centre pan
    int keyOffRow;                                     // -1: no key off
    int flags;                                         // player flags before loading
    Probe probe;
    std::vector<int> expected;                         // first ticks of the song; -1 = no voice
    int speed = 6;
    std::vector<std::pair<int, XmCell>> cells = {};    // channel 0 cells by row, over the note and key off
};

void PrintTo(const XmEnvCase& c, std::ostream* os) { *os << c.name; }

XmEnvelope envelope(std::vector<test::XmEnvelopePoint> points, int type, int sustain = 0, int loopStart = 0,
                    int loopEnd = 0) {
    XmEnvelope e;
    e.points = std::move(points);
    e.type = type;
    e.sustain = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    return e;
}

// Envelope type bits as the file stores them.
constexpr int kOn = 0x1, kSustain = 0x2, kLoop = 0x4;

std::vector<int> rep(int value, int n) { return std::vector<int>(static_cast<std::size_t>(n), value); }
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

XmModule fixture(const XmEnvCase& c) {
    XmModule m;
    m.channels = 1;
    m.speed = c.speed;
    XmPattern p;
    p.rows = kRows;
    p.set(0, 0, 1, XmCell{kNote, 1, 0, 0, 0});
    if (c.keyOffRow >= 0) p.set(c.keyOffRow, 0, 1, XmCell{kKeyOff, 0, 0, 0, 0});
    for (const auto& [row, cell] : c.cells) p.set(row, 0, 1, cell);
    m.patterns = {p};
    XmInstrument ins;
    ins.name = "probe";
    ins.samples = {XmSample::pcm8({0, 40, 80, 40, 0, -40, -80, -40})};
    c.instrument(ins);
    m.instruments = {ins};
    return m;
}

class XmEnvelopes : public ::testing::TestWithParam<XmEnvCase> {};

TEST_P(XmEnvelopes, PerTick) {
    const XmEnvCase& c = GetParam();
    test::LoadSequenceHarness loaded(loadXm);
    loaded.options.defaultFlags = c.flags;   // the loader reads the dynamic-pan setting
    ASSERT_GE(loaded.load(test::buildXm(fixture(c))), 0);
    test::PlayerHarness h(std::move(loaded.module), loaded.options.flags);
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(h.trace(c.probe, c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmEnvelopes,
    ::testing::Values(
        // Holds at the sustain point (x = 4) until the key off at tick 12, then runs on to its 0 end, which cuts.
        XmEnvCase{"SustainHoldThenRelease",
                  [](XmInstrument& i) { i.volume = envelope({{0, 64}, {4, 32}, {10, 0}}, kOn | kSustain, 1); }, 2, 0,
                  Probe::VoiceVolume, cat(cat({64, 56, 48, 40}, rep(32, 9)), {27, 22, 16, 11, 6, -1, -1})},
        // Loops from point 1 (x = 2) back at point 2 (x = 4), key off or not.
        XmEnvCase{"LoopBetweenInnerPoints",
                  [](XmInstrument& i) { i.volume = envelope({{0, 16}, {2, 32}, {4, 64}, {8, 0}}, kOn | kLoop, 0, 1, 2); },
                  1, 0, Probe::VoiceVolume, cat({16, 24}, [] {
                      std::vector<int> v;
                      for (int k = 0; k < 7; ++k) v.insert(v.end(), {32, 48});
                      return v;
                  }())},
        // A loop before the sustain point: without player flag 0x800 the loop wins and the sustain is never reached.
        XmEnvCase{"LoopBeforeSustainLoopsForever",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {2, 32}, {4, 48}, {6, 0}}, kOn | kSustain | kLoop, 2, 0, 1);
                  },
                  2, 0, Probe::VoiceVolume, cat(rep(64, 1), {48, 64, 48, 64, 48, 64, 48, 64, 48, 64, 48, 64, 48, 64, 48})},
        // With player flag 0x800 the sustain is a loop of its own: the envelope runs to the sustain point and
        // stays there until the key off at tick 12, then runs into the normal loop.
        XmEnvCase{"SustainLoopWithFlag800",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {2, 32}, {4, 48}, {6, 0}}, kOn | kSustain | kLoop, 2, 0, 1);
                  },
                  2, flags::SustainLoops, Probe::VoiceVolume, cat({64, 48, 32, 40}, cat(rep(48, 9), {64, 48, 64, 48}))},
        XmEnvCase{"EndingOnZeroCuts", [](XmInstrument& i) { i.volume = envelope({{0, 64}, {2, 32}, {3, 0}}, kOn); }, -1,
                  0, Probe::VoiceVolume, {64, 48, 32, -1, -1, -1}},
        // The end of a nonzero envelope starts the fade only with player flag 0x400.
        XmEnvCase{"EndingAboveZeroFadesWithFlag400",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {2, 48}}, kOn);
                      i.fadeout = 8192;
                  },
                  -1, flags::EnvelopeEndFades, Probe::VoiceVolume, {64, 56, 48, 36, 24, 12, -1}},
        XmEnvCase{"EndingAboveZeroHoldsWithoutFlag400",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {2, 48}}, kOn);
                      i.fadeout = 8192;
                  },
                  -1, 0, Probe::VoiceVolume, cat({64, 56}, rep(48, 10))},
        // A stored fadeout of 0x100 takes 128 ticks from full volume to silence.
        XmEnvCase{"Fadeout0x100Takes128Ticks",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {1, 64}}, kOn | kSustain, 1);
                      i.fadeout = 0x100;
                  },
                  1, 0, Probe::VoiceVolume, cat(rep(64, 20), [] {
                      std::vector<int> v;
                      for (int k = 1; k < 128; ++k) v.push_back((65536 - 512 * k) >> 10);
                      v.push_back(-1);
                      return v;
                  }()),
                  20},
        // K00 keys off at the start of its row: the envelope leaves its sustain point and the fade runs.
        XmEnvCase{"K00KeysOffAtItsRow",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {1, 64}}, kOn | kSustain, 1);
                      i.fadeout = 8192;
                  },
                  -1, 0, Probe::VoiceVolume, cat(rep(64, 6), {48, 32, 16, -1}), 6, {{1, XmCell{0, 0, 0, 0x14, 0x00}}}},
        // A key off from Kxx does not cut a note without a volume envelope: with no fadeout it sounds on.
        XmEnvCase{"KxxWithoutEnvelopeOrFadeoutSoundsOn", [](XmInstrument&) {}, -1, 0, Probe::VoiceVolume,
                  rep(64, 18), 6, {{1, XmCell{0, 0, 0, 0x14, 0x02}}}},
        // A volume slide with both nibbles set slides up (from volume 32, on the ticks after the first).
        XmEnvCase{"AxyWithBothNibblesSlidesUp", [](XmInstrument&) {}, -1, 0, Probe::VoiceVolume,
                  {32, 33, 34, 35, 36, 37, 37}, 6, {{0, XmCell{kNote, 1, 0x30, 0x0A, 0x12}}}},
        XmEnvCase{"VibratoVolumeSlideWithBothNibblesSlidesUp", [](XmInstrument&) {}, -1, 0, Probe::VoiceVolume,
                  {32, 34, 36, 38, 40, 42, 42}, 6, {{0, XmCell{kNote, 1, 0x30, 0x06, 0x21}}}},
        // Without a volume envelope a key off cuts at once, whatever the fadeout speed.
        XmEnvCase{"KeyOffWithoutVolumeEnvelopeCuts", [](XmInstrument& i) { i.fadeout = 0x100; }, 1, 0,
                  Probe::VoiceVolume, cat(rep(64, 6), {-1, -1})},
        // An envelope switched off in the file counts as no envelope.
        XmEnvCase{"KeyOffWithEnvelopeTypeOffCuts",
                  [](XmInstrument& i) { i.volume = envelope({{0, 32}, {4, 32}}, kSustain); }, 1, 0,
                  Probe::VoiceVolume, cat(rep(64, 6), {-1})},
        XmEnvCase{"FadeoutAfterKeyOff",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {1, 64}}, kOn | kSustain, 1);
                      i.fadeout = 8192;
                  },
                  1, 0, Probe::VoiceVolume, cat(rep(64, 6), {48, 32, 16, -1})},
        XmEnvCase{"FadeoutZeroNeverFades",
                  [](XmInstrument& i) { i.volume = envelope({{0, 64}, {1, 64}}, kOn | kSustain, 1); }, 1, 0,
                  Probe::VoiceVolume, rep(64, 24)},
        // Dynamic panning: the channel is centred and the note pan follows the pan envelope,
        // held at its sustain point (x = 2) until the key off at tick 6.
        XmEnvCase{"DynamicPanFollowsEnvelope",
                  [](XmInstrument& i) {
                      i.volume = envelope({{0, 64}, {1, 64}}, kOn | kSustain, 1);   // the key off does not cut
                      i.pan = envelope({{0, 0}, {2, 32}, {4, 64}}, kOn | kSustain, 1);
                  },
                  1,
                  flags::DynamicPan, Probe::PanWord, {0, 64, 128, 128, 128, 128, 128, 192, 255, 255}},
        XmEnvCase{"DynamicPanUsesTheSamplePan",
                  [](XmInstrument& i) {
                      i.samples[0].pan = 0x40;
                      i.pan = envelope({{0, 32}, {2, 64}}, kOn);
                  },
                  -1, flags::DynamicPan, Probe::PanWord, {64, 96, 128, 128}},
        // Without dynamic panning channel 0 stays hard left.
        XmEnvCase{"PanEnvelopeIgnoredWithoutDynamicPan",
                  [](XmInstrument& i) { i.pan = envelope({{0, 0}, {4, 64}}, kOn); }, -1, 0, Probe::PanWord, rep(0, 6)},
        // The key map sends C-4 to the second sample, whose default volume is 32.
        XmEnvCase{"KeyMapChoosesTheSample",
                  [](XmInstrument& i) {
                      XmSample quiet = i.samples[0];
                      quiet.volume = 32;
                      i.samples.push_back(quiet);
                      i.keyMap[kNote - 1] = 1;
                  },
                  -1, 0, Probe::VoiceVolume, rep(32, 6)},
        // Auto-vibrato: sine, depth 15, an eighth of a turn per tick (rate 32), in 1/100 semitones.
        // A sweep of 8 divides the depth by 9, 7, 5 and 3 over the first ticks, which rounds them to 0.
        XmEnvCase{"AutoVibrato",
                  [](XmInstrument& i) {
                      i.vibratoDepth = 15;
                      i.vibratoRate = 32;
                  },
                  -1, 0, Probe::PitchWord, {0, -13, -19, -13, 0, 12, 18, 12, 0, -13}, 10},
        XmEnvCase{"AutoVibratoSweep",
                  [](XmInstrument& i) {
                      i.vibratoDepth = 15;
                      i.vibratoRate = 32;
                      i.vibratoSweep = 8;
                  },
                  -1, 0, Probe::PitchWord, {0, 0, 0, 0, 0, 12, 18, 12, 0, -13}, 10}),
    test::NameField{});

}  // namespace
}  // namespace trv
