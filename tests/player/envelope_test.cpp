// Envelopes, fadeout, auto-vibrato, pan and filter as the voice and the
// event words show them, tick by tick from a note at row 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mixer/channel_requests.h"
#include "model/effects.h"
#include "model/flags.h"
#include "player/envelope.h"
#include "player/tables.h"
#include "support/module_builder.h"
#include "support/player_harness.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

using test::Probe;

// One envelope case. The number of expected values also decides how many ticks are compared, so a
// longer list checks further into the song.
struct EnvCase {
    std::string name;
    std::function<void(ModuleBuilder&)> setup;   // instrument 0 exists; the note is at row 0
    int flags;
    Probe probe;
    std::vector<int> expected;                   // first ticks of the song
};
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

// Gives the first instrument a volume envelope and takes the point count from the list, so the two
// agree. Sustain and loop arguments are indexes into the points, not ticks: sustain 1 with points
// at 0, 4 and 10 holds at x = 4.
void volumeEnvelope(ModuleBuilder& b, std::vector<EnvelopePoint> points, int flags, int sustain = 0,
                    int sustainEnd = 0, int loopStart = 0, int loopEnd = 0) {
    Instrument& ins = b.instrument(0);
    ins.volumePoints = points;
    ins.volumeEnvelope = Envelope{env::On | flags, static_cast<int>(points.size()), sustain, sustainEnd, loopStart, loopEnd};
}

// Writes an event with nothing but its note column, for key off, fade and cut. It replaces the
// whole cell, so using it on row 0 would remove the note being tested.
void at(ModuleBuilder& b, int row, int note) { b.at(0, row, 0) = ev(note); }

std::vector<int> rep(int value, int n) { return std::vector<int>(static_cast<std::size_t>(n), value); }
// Takes the first list by value and appends to that copy, so calls can be nested to build long
// expectations.
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Envelopes : public ::testing::TestWithParam<EnvCase> {};

// Starts one note and compares the trace from the first tick of the song. The instrument and the
// note are in place before the setup runs, since the setups edit instrument 0 and add events after
// the note.
TEST_P(Envelopes, PerTick) {
    const EnvCase& c = GetParam();
    // Eight rows of six ticks give 48 ticks, more than the longest expected list, which has 20.
    ModuleBuilder b(2, 1, 8);
    b.header().flags |= hdr::LinearPeriods;
    b.addInstrument(64);
    b.at(0, 0, 0) = ev(49, 1);
    c.setup(b);
    PlayerHarness h(b.build(), c.flags);
    ASSERT_EQ(h.play(), 0);
    EXPECT_EQ(h.trace(c.probe, c.expected.size()), c.expected);
}

// Row n starts at tick 6n, so an event on row 1 shows from the seventh value on. A -1 marks a tick
// where the voice is gone, which is not the same as a voice at volume 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Envelopes,
    ::testing::Values(
        // Holds at the sustain point (x = 4) until the key off at row 2, then runs to its 0 end.
        EnvCase{"SustainHoldThenRelease",
                [](auto& b) {
                    // Falls by 8 a tick to 32 and holds. After release it has 6 ticks to reach 0,
                    // and the part already fallen is cut to a whole number: after two ticks 32 x 2
                    // / 6 = 10, which leaves 22.
                    volumeEnvelope(b, {{0, 64}, {4, 32}, {10, 0}}, env::Sustain, 1);
                    // Row 2 starts at tick 12. That tick still shows 32, and the fall is heard
                    // from tick 13.
                    at(b, 2, note::KeyOff);
                },
                0, Probe::VoiceVolume, cat(cat({64, 56, 48, 40}, rep(32, 9)), {27, 22, 16, 11, 6, -1, -1})},
        EnvCase{"Loop", [](auto& b) { volumeEnvelope(b, {{0, 64}, {2, 32}, {4, 64}}, env::Loop, 0, 0, 0, 1); }, 0,
                Probe::VoiceVolume, {64, 48, 64, 48, 64, 48, 64, 48}},
        EnvCase{"SustainLoopUntilKeyOff",
                [](auto& b) {
                    // The sustain loop runs between points 1 and 2, x = 2 to 4. Reaching x = 4
                    // goes back to x = 2 at once, so the trace alternates 32 and 48 and the 64 is
                    // not heard while the key is held.
                    volumeEnvelope(b, {{0, 64}, {2, 32}, {4, 64}, {6, 0}}, env::Sustain, 1, 2);
                    // From tick 6 the envelope leaves the loop: it passes 48, now reaches 64,
                    // falls to 32 and cuts the voice at its 0 end.
                    at(b, 1, note::KeyOff);
                },
                flags::SustainLoops, Probe::VoiceVolume, {64, 48, 32, 48, 32, 48, 32, 48, 64, 32, -1}},
        EnvCase{"SustainPointHoldsWithoutSustainLoops",
                [](auto& b) { volumeEnvelope(b, {{0, 64}, {2, 32}, {4, 64}, {6, 0}}, env::Sustain, 1, 2); }, 0,
                Probe::VoiceVolume, {64, 48, 32, 32, 32, 32, 32, 32}},
        EnvCase{"EndingOnZeroCuts", [](auto& b) { volumeEnvelope(b, {{0, 64}, {2, 0}}, 0); }, 0, Probe::VoiceVolume,
                {64, 32, -1, -1}},
        EnvCase{"EndingAboveZeroFadesWithFlag",
                [](auto& b) {
                    volumeEnvelope(b, {{0, 64}, {2, 48}}, 0);
                    // A full fade level is 65536, so 16384 takes a quarter of it per tick. Once
                    // the envelope has reached 48, the volume goes 36, 24, 12 and then the voice
                    // ends.
                    b.instrument(0).fadeout = 16384;
                },
                flags::EnvelopeEndFades, Probe::VoiceVolume, {64, 56, 48, 36, 24, 12, -1}},
        EnvCase{"EndingAboveZeroHoldsWithoutFlag",
                [](auto& b) {
                    volumeEnvelope(b, {{0, 64}, {2, 48}}, 0);
                    // The fadeout is set here too, to show that it stays idle: without the flag,
                    // the end of the envelope does not release the note.
                    b.instrument(0).fadeout = 16384;
                },
                0, Probe::VoiceVolume, {64, 56, 48, 48, 48, 48, 48}},
        EnvCase{"KeyOffWithoutEnvelopeCuts", [](auto& b) { at(b, 1, note::KeyOff); }, 0, Probe::VoiceVolume,
                cat(rep(64, 6), {-1})},
        EnvCase{"NoteFadeWithFadeout",
                [](auto& b) {
                    b.instrument(0).fadeout = 16384;
                    // A fade takes effect on its own tick: tick 6 already reads 48, three quarters
                    // of 64.
                    at(b, 1, note::Fade);
                },
                0, Probe::VoiceVolume, cat(rep(64, 6), {48, 32, 16, -1})},
        EnvCase{"FadeoutZeroNeverFades", [](auto& b) { at(b, 1, note::Fade); }, 0, Probe::VoiceVolume, rep(64, 12)},
        EnvCase{"NoteCutReleasesAtOnce", [](auto& b) { at(b, 1, note::Cut); }, 0, Probe::VoiceVolume,
                cat(rep(64, 6), {-1})},
        EnvCase{"DynamicPanFollowsEnvelope",
                [](auto& b) {
                    Instrument& ins = b.instrument(0);
                    // Envelope pan runs from 0 to 64 and the pan word from 0 to 255, so each tick
                    // adds 16 x 4 = 64. The last point would give 256 and is limited to 255.
                    ins.panPoints = {{0, 0}, {4, 64}};
                    ins.panEnvelope = Envelope{env::On, 2, 0, 0, 0, 0};
                },
                flags::DynamicPan, Probe::PanWord, {0, 64, 128, 192, 255, 255}},
        EnvCase{"PanEnvelopeIgnoredWithoutDynamicPan",
                [](auto& b) {
                    Instrument& ins = b.instrument(0);
                    ins.panPoints = {{0, 0}, {4, 64}};
                    // The same envelope as in the case before; without the flag the pan word stays
                    // at 128, the centre.
                    ins.panEnvelope = Envelope{env::On, 2, 0, 0, 0, 0};
                },
                0, Probe::PanWord, rep(128, 6)},
        EnvCase{"AutoVibrato",
                [](auto& b) {
                    SubInstrument& s = b.instrument(0).subInstruments[0];
                    s.vibratoDepth = 64;
                    // At this rate a whole wave takes four ticks, so the ticks fall on its zeros
                    // and peaks. The peak is 15 period units, 93.75 cents, which rounds down to 93
                    // above and -94 below.
                    s.vibratoRate = 64;
                },
                0, Probe::PitchWord, {0, -94, 0, 93, 0, -94}},
        EnvCase{"AutoVibratoSweep",
                [](auto& b) {
                    SubInstrument& s = b.instrument(0).subInstruments[0];
                    s.vibratoDepth = 64;
                    s.vibratoRate = 64;
                    // The sweep brings the depth in gradually: the first peak is about a third of
                    // the full one, -32 against -94, and the peak at tick 3 is complete.
                    s.vibratoSweep = 4;
                },
                0, Probe::PitchWord, {0, -32, 0, 93, 0, -94}},
        EnvCase{"PitchEnvelopeAddsCents",
                [](auto& b) {
                    Instrument& ins = b.instrument(0);
                    // The values are cents added to the pitch: halfway at tick 1 gives 50, and the
                    // last point's 100 holds afterwards.
                    ins.frequencyPoints = {{0, 0}, {2, 100}};
                    ins.frequencyEnvelope = Envelope{env::On, 2, 0, 0, 0, 0};
                },
                0, Probe::PitchWord, {0, 50, 100, 100}},
        EnvCase{"FilterEngagesBelowCutoff255WithFlag",
                [](auto& b) { b.instrument(0).subInstruments[0].filterCutoff = 0xC0; }, flags::ResonantFilter,
                Probe::VoiceCutoff, rep(128, 3)},
        EnvCase{"FilterNeedsTheFlag", [](auto& b) { b.instrument(0).subInstruments[0].filterCutoff = 0xC0; }, 0,
                Probe::VoiceCutoff, rep(255, 3)},
        EnvCase{"FilterOffWithoutInitialCutoff", [](auto&) {}, flags::ResonantFilter, Probe::VoiceCutoff,
                rep(255, 3)}),
    test::NameField{});

// Checks the interpolation by itself, without a player, including lists a file should not contain.
TEST(Envelope, ValueBetweenPoints) {
    const std::vector<EnvelopePoint> pts{{0, 0}, {10, 64}, {20, 32}};
    struct Case {
        int pos, value;
    };
    // Halfway from 64 to 32, position 15 gives 48. Position 999 is far past the last point and
    // holds its value.
    for (const Case c : {Case{0, 0}, Case{5, 32}, Case{10, 64}, Case{15, 48}, Case{20, 32}, Case{999, 32}})
        EXPECT_EQ(envelopeValue(pts, c.pos), c.value) << c.pos;
    // No points at all count as full volume, so multiplying by the result changes nothing.
    EXPECT_EQ(envelopeValue({}, 3), 64);
    // Points out of order in a damaged file give no division by zero.
    const std::vector<EnvelopePoint> bad{{5, 10}, {5, 20}, {9, 40}};
    // Points 0 and 1 share x = 5, a span of zero. Position 2 lies before both and takes the first
    // point's value.
    EXPECT_EQ(envelopeValue(bad, 2), 10);
    EXPECT_EQ(envelopeValue(std::vector<EnvelopePoint>{{7, 12}}, 0), 12);
}

// The position is a 16-bit number. If it wrapped from 65535 to 0, a long note would start its
// envelope over.
TEST(Envelope, PositionStopsAt65535) {
    const std::vector<EnvelopePoint> pts{{0, 64}, {65535, 64}};
    const Envelope e{env::On, 2, 0, 0, 0, 0};
    // One below the limit: the first step reaches 65535 and the second must leave it there.
    std::uint16_t pos = 65534;
    advanceEnvelope(e, pts, pos, false, 0);
    advanceEnvelope(e, pts, pos, false, 0);
    EXPECT_EQ(pos, 65535);
}

TEST(FinalValues, PanAndVolumeArithmetic) {
    // The note pan 0 pulls towards the opposite side of a channel at 255, yet moves it by just 1.
    EXPECT_EQ(finalPan(0, 32, 255, true), 254);      // a hard-panned channel barely follows the note
    EXPECT_EQ(finalPan(0, 32, 128, false), 128);     // without dynamic panning the note pan is unused
    // The distance from the centre is scaled by the percentage: (255 - 128) x 80 / 100 = 101.6,
    // cut to 101. Swapping sides changes the sign alone, since -101.6 is also cut towards zero.
    EXPECT_EQ(voicePan(255, 80, false, false), 101);
    EXPECT_EQ(voicePan(255, 80, false, true), -101);
    // The third argument overrides pan and percentage and puts the voice in the centre.
    EXPECT_EQ(voicePan(255, 80, true, false), 0);
    // With every factor at its full value, 64 for the volumes and 65536 for the fade, the result
    // is 256.
    EXPECT_EQ(finalVolume({64, 65536, 64, 64, 64, 64, 0}), 256);
    // The fifth factor is the global volume; half of it halves the result.
    EXPECT_EQ(finalVolume({64, 65536, 64, 64, 32, 64, 0}), 128);
    // Scaled at set time: the global volume is left out here.
    EXPECT_EQ(finalVolume({64, 65536, 64, 64, 32, 64, flags::VolumeScaledAtSet}), 256);
}

TEST(FinalValues, FilterTables) {
    EXPECT_EQ(filterCutoffHz(0), 130);
    EXPECT_EQ(filterCutoffHz(255), 5198);
    // Damping 1.0 at resonance 0, falling by 24 dB over the range.
    EXPECT_EQ(filterDamping(0), 32768);
    EXPECT_EQ(filterDamping(128), 8230);   // -12 dB
    // The last step is 255/256 of the 24 dB, about 23.9 dB, so the table stops just short of the
    // full drop.
    EXPECT_EQ(filterDamping(255), 2089);
    // The filter passes low frequencies at unity gain: c0 + c1 + c2 stays at
    // one (in the coefficients' fixed point), at the lowest cutoff too.
    constexpr int kUnity = 1 << kFilterCoefficientBits;
    for (int cutoff : {0, 64, 200}) {
        for (int resonance : {0, 255}) {
            SCOPED_TRACE(testing::Message() << "cutoff " << cutoff << " resonance " << resonance);
            const auto c = filterCoefficients(cutoff, resonance, 44100);
            // The coefficients are whole numbers, so their sum may miss unity by a little
            // rounding.
            EXPECT_NEAR(c[0] + c[1] + c[2], kUnity, 2);
            // At the lowest cutoff the input gain is tiny. If it were rounded to 0, no input would
            // reach the filter.
            EXPECT_GT(c[0], 0);
        }
    }
    // Cutoff 128 (830 Hz) at 44100 Hz, resonance 0.
    const auto c = filterCoefficients(128, 0, 44100);
    // The three expected values add up to 1, in line with the unity gain checked above.
    EXPECT_NEAR(c[0] / double(kUnity), 0.0123510, 1e-6);
    EXPECT_NEAR(c[1] / double(kUnity), 1.8708546, 1e-6);
    EXPECT_NEAR(c[2] / double(kUnity), -0.8832056, 1e-6);
}

}  // namespace
}  // namespace trv

namespace trv {
namespace {

// New-note actions: the old note goes on (or fades, or is cut) on a virtual
// channel while the next note plays on the module channel.
struct NnaCase {
    // The probed voice is the old note, moved off its channel. Most cases look at row 1, where the
    // new note starts; the case with an effect on row 2 looks there.
    std::string name;
    int action;
    int row2Effect;           // effect on row 2 (0 = none)
    int probeRow;
    std::vector<int> virtualVolume;   // per tick, -1 = no virtual voice
};
void PrintTo(const NnaCase& c, std::ostream* os) { *os << c.name; }

class NewNoteActions : public ::testing::TestWithParam<NnaCase> {};

// A note on row 0 is displaced by another on row 1. The test follows the old one on its virtual
// channel and checks on every tick that the new one is not affected.
TEST_P(NewNoteActions, VirtualChannel) {
    const NnaCase& c = GetParam();
    test::ModuleBuilder b(2, 1, 4);
    // The fadeout takes a quarter of full level per tick, so the old note goes 48, 32, 16 and
    // ends. The instrument has no envelope, so release and fade give the same trace.
    b.addInstrument(64, 16384).newNoteAction = c.action;
    b.at(0, 0, 0) = test::ev(49, 1);
    b.at(0, 1, 0) = test::ev(51, 1);
    if (c.row2Effect) b.at(0, 2, 0) = test::ev(0, 0, 0, c.row2Effect, 0);
    test::PlayerHarness h(b.build(), flags::DynamicPan | flags::NewNoteActions);
    ASSERT_EQ(h.play(), 0);
    std::vector<int> got;
    for (const auto* t : h.row(0, c.probeRow)) {
        // At most one old note exists here, so the first virtual voice is the one to follow.
        got.push_back(t->virtualVolumes.empty() ? -1 : t->virtualVolumes.front());
        EXPECT_EQ(t->channels[0].voiceVolume, 64);   // the new note plays on
    }
    EXPECT_EQ(got, c.virtualVolume);
}

INSTANTIATE_TEST_SUITE_P(Table, NewNoteActions,
                         ::testing::Values(NnaCase{"Cut", 0, 0, 1, {-1, -1, -1, -1, -1, -1}},
                                           NnaCase{"Continue", 1, 0, 1, {64, 64, 64, 64, 64, 64}},
                                           NnaCase{"Release", 2, 0, 1, {48, 32, 16, -1, -1, -1}},
                                           NnaCase{"Fade", 3, 0, 1, {48, 32, 16, -1, -1, -1}},
                                           NnaCase{"PastNotesCut", 1, fx::InstrumentControl, 2,
                                                   {-1, -1, -1, -1, -1, -1}}),
                         test::NameField{});

}  // namespace
}  // namespace trv
