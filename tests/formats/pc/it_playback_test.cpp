// Impulse Tracker modules built as files, loaded by the real loader and
// played: new-note actions and duplicate checks on virtual channels, and
// the resonant filter, as the voices and the mixed output show them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/flags.h"
#include "support/it_builder.h"
#include "support/loaded_player.h"

namespace trv {
namespace {

using test::ItCell;
using test::ItEnvelopeSpec;
using test::ItInstrumentSpec;
using test::ItPatternSpec;
using test::ItSampleSpec;
using test::ItSpec;

constexpr int kNoVoice = -1;
constexpr int kC5 = 60;   // stored IT note
constexpr int kD5 = 62;
constexpr int kStereoInstrumentsLinear = 0x0D;
constexpr int kFilterFlag = 0x1000000;

std::vector<int> rep(int value, int n) { return std::vector<int>(static_cast<std::size_t>(n), value); }
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ItSampleSpec shortSample() {
    ItSampleSpec s;
    s.data.assign(32, 0x20);
    return s;
}

// Holds at full volume until released, then falls to 0 in four ticks.
ItEnvelopeSpec heldThenFalling() {
    ItEnvelopeSpec e;
    e.flags = 1 | 4;   // on, sustain loop
    e.points = {{64, 0}, {0, 4}};
    return e;
}

// An instrument that plays sample 1 on every key, at full volume.
ItInstrumentSpec instrument(int newNoteAction, int fadeout) {
    ItInstrumentSpec in;
    in.keyboard = ItInstrumentSpec::identityKeyboard(1);
    in.newNoteAction = newNoteAction;
    in.fadeout = fadeout;
    in.envelopes[0] = heldThenFalling();
    return in;
}

ItSpec song(std::vector<ItInstrumentSpec> instruments, std::vector<ItCell> cells, int samples = 1) {
    ItSpec s;
    s.flags = kStereoInstrumentsLinear;
    s.instruments = std::move(instruments);
    for (int i = 0; i < samples; ++i) s.samples.push_back(shortSample());
    s.patterns = {ItPatternSpec{.rows = 4, .cells = std::move(cells)}};
    return s;
}

// Volume of the first voice on a virtual channel, per tick of one row.
std::vector<int> virtualVolumes(const test::PlayerHarness& h, int row) {
    std::vector<int> got;
    for (const auto* t : h.row(0, row)) got.push_back(t->virtualVolumes.empty() ? kNoVoice : t->virtualVolumes.front());
    return got;
}

// A stored fadeout of 256 takes a note from full volume to silence in four ticks.
constexpr int kFourTickFade = 256;

struct NnaCase {
    std::string name;
    int action;                     // as stored in the instrument
    int fadeout;                    // as stored
    std::vector<ItCell> extra;      // cells besides the notes at rows 0 and 1
    int probeRow;
    std::vector<int> expected;      // virtual-channel volume per tick of probeRow
};

void PrintTo(const NnaCase& c, std::ostream* os) { *os << c.name; }

class ItNewNoteActions : public ::testing::TestWithParam<NnaCase> {};

TEST_P(ItNewNoteActions, OldNoteOnVirtualChannel) {
    const NnaCase& c = GetParam();
    std::vector<ItCell> cells{{.row = 0, .channel = 0, .note = kC5, .instrument = 1},
                              {.row = 1, .channel = 0, .note = kD5, .instrument = 1}};
    cells.insert(cells.end(), c.extra.begin(), c.extra.end());
    const auto run = test::loadAndPlay(loadIt, test::buildIt(song({instrument(c.action, c.fadeout)}, cells)));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    EXPECT_TRUE(run.loadedFlags & flags::NewNoteActions);
    const auto& h = *run.player;
    EXPECT_EQ(virtualVolumes(h, c.probeRow), c.expected);
    // The new note plays on the module channel, held at its sustain point.
    for (const auto* t : h.row(0, c.probeRow)) EXPECT_EQ(t->channels[0].voiceVolume, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItNewNoteActions,
    ::testing::Values(
        NnaCase{"CutEndsTheOldNote", 0, kFourTickFade, {}, 1, rep(kNoVoice, 6)},
        // Neither released nor faded: it stays at its sustain point.
        NnaCase{"ContinueKeepsItSounding", 1, kFourTickFade, {}, 1, rep(64, 6)},
        NnaCase{"ContinueStillSoundsRowsLater", 1, kFourTickFade, {}, 3, rep(64, 6)},
        // Released without fadeout: from the next tick the envelope leaves its
        // sustain point, and it ends at 0.
        NnaCase{"NoteOffReleasesTheEnvelope", 2, 0, {}, 1, {64, 48, 32, 16, kNoVoice, kNoVoice}},
        // Faded: the envelope holds at its sustain point while the fadeout runs.
        NnaCase{"FadeHoldsTheEnvelopeAndFades", 3, kFourTickFade, {}, 1, {48, 32, 16, kNoVoice, kNoVoice, kNoVoice}},
        NnaCase{"FadeWithoutFadeoutNeverEnds", 3, 0, {}, 1, rep(64, 6)},
        // S73..S76 replace the instrument's action for the note playing now.
        NnaCase{"S74MakesCutContinue", 0, kFourTickFade, {{.row = 0, .channel = 0, .command = 19, .param = 0x74}}, 1,
                rep(64, 6)},
        NnaCase{"S73MakesContinueCut", 1, kFourTickFade, {{.row = 0, .channel = 0, .command = 19, .param = 0x73}}, 1,
                rep(kNoVoice, 6)},
        // S70 cuts the notes the channel left on virtual channels.
        NnaCase{"S70CutsPastNotes", 1, kFourTickFade, {{.row = 2, .channel = 0, .command = 19, .param = 0x70}}, 2,
                rep(kNoVoice, 6)}),
    [](const ::testing::TestParamInfo<NnaCase>& info) { return info.param.name; });

struct DuplicateCase {
    std::string name;
    int checkType;                  // 0 off, 1 note, 2 sample, 3 instrument
    int checkAction;                // as stored: 0 cut, 1 note off, 2 note fade
    int secondNote;                 // stored note at row 1
    int secondInstrument;
    std::vector<int> expected;      // the old note's virtual-channel volume per tick of row 1
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class ItDuplicateChecks : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(ItDuplicateChecks, ActOnTheOldNote) {
    const DuplicateCase& c = GetParam();
    // Both instruments continue old notes and fade in four ticks.
    // Instrument 1 plays sample 1, except D-5, which plays sample 2.
    ItInstrumentSpec first = instrument(1, kFourTickFade);
    first.duplicateCheckType = c.checkType;
    first.duplicateCheckAction = c.checkAction;
    first.keyboard[kD5] = {kD5, 2};
    ItInstrumentSpec second = first;
    const std::vector<ItCell> cells{{.row = 0, .channel = 0, .note = kC5, .instrument = 1},
                                    {.row = 1, .channel = 0, .note = c.secondNote, .instrument = c.secondInstrument}};
    const auto run = test::loadAndPlay(loadIt, test::buildIt(song({first, second}, cells, 2)));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    EXPECT_EQ(virtualVolumes(*run.player, 1), c.expected);
    for (const auto* t : run.player->row(0, 1)) EXPECT_EQ(t->channels[0].voiceVolume, 64);
}

constexpr int kC6 = 72;   // another note on sample 1
const std::vector<int> kKept = rep(64, 6);
const std::vector<int> kGone = rep(kNoVoice, 6);
const std::vector<int> kReleased{48, 32, 16, kNoVoice, kNoVoice, kNoVoice};
const std::vector<int> kReleasedUnfaded{64, 48, 32, 16, kNoVoice, kNoVoice};

INSTANTIATE_TEST_SUITE_P(
    Table, ItDuplicateChecks,
    ::testing::Values(
        DuplicateCase{"OffKeepsTheSameNote", 0, 0, kC5, 1, kKept},
        DuplicateCase{"SameNoteCut", 1, 0, kC5, 1, kGone},
        DuplicateCase{"OtherNoteKept", 1, 0, kC6, 1, kKept},
        DuplicateCase{"SameSampleOtherNoteCut", 2, 0, kC6, 1, kGone},
        DuplicateCase{"OtherSampleKept", 2, 0, kD5, 1, kKept},
        DuplicateCase{"SameInstrumentOtherSampleCut", 3, 0, kD5, 1, kGone},
        DuplicateCase{"OtherInstrumentKept", 3, 0, kC5, 2, kKept},
        // Note off releases the envelope past its sustain point from the next
        // tick on; with a volume envelope that ends, the fadeout does not run.
        DuplicateCase{"SameNoteNoteOff", 1, 1, kC5, 1, kReleasedUnfaded},
        DuplicateCase{"SameNoteFade", 1, 2, kC5, 1, kReleased},
        DuplicateCase{"SameSampleFade", 2, 2, kC6, 1, kReleased},
        DuplicateCase{"SameInstrumentNoteOff", 3, 1, kD5, 1, kReleasedUnfaded}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return info.param.name; });


struct FilterCase {
    std::string name;
    int cutoff;                     // instrument's initial cutoff byte (bit 7: enabled)
    int command;                    // letter number on row 1 (no note there), 0 = none
    int param;
    ItEnvelopeSpec pitch;           // third envelope (bit 7: drives the filter)
    bool filterFlag;                // the player's resonant-filter setting
    std::vector<int> expected;      // the voice's cutoff per tick, from the note at row 0
    int commandRow = 1;             // row 0: on the note's row, with its instrument
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class ItFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ItFilter, VoiceCutoff) {
    const FilterCase& c = GetParam();
    ItInstrumentSpec in = instrument(0, 0);
    in.filterCutoff = c.cutoff;
    in.envelopes[2] = c.pitch;
    // The instrument's initial cutoff applies when its note starts, after
    // the row's commands: so Z comes a row later.
    std::vector<ItCell> cells{{.row = 0, .channel = 0, .note = kC5, .instrument = 1}};
    if (c.command && c.commandRow == 0) {
        cells[0].command = c.command;
        cells[0].param = c.param;
    } else if (c.command) {
        cells.push_back({.row = c.commandRow, .channel = 0, .command = c.command, .param = c.param});
    }
    const int defaults = test::PlaySetup{}.defaultFlags;
    const auto run = test::loadAndPlay(loadIt, test::buildIt(song({in}, cells)),
                                       {.defaultFlags = c.filterFlag ? defaults : defaults & ~kFilterFlag});
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    EXPECT_EQ(static_cast<bool>(run.loadedFlags & kFilterFlag), c.filterFlag);
    std::vector<int> got;
    for (const auto& t : run.player->ticks)
        if (got.size() < c.expected.size()) got.push_back(t.channels.at(0).voiceCutoff);
    EXPECT_EQ(got, c.expected);
}

constexpr int kZ = 26;
const ItEnvelopeSpec kNoEnvelope{};
// Filter envelope from 0 (cutoff 128) down to -16 (cutoff 64) in four ticks.
const ItEnvelopeSpec kFilterEnvelope{.flags = 1 | 0x80, .points = {{0, 0}, {-16, 4}}};
const ItEnvelopeSpec kPitchEnvelope{.flags = 1, .points = {{0, 0}, {-16, 4}}};

INSTANTIATE_TEST_SUITE_P(
    Table, ItFilter,
    ::testing::Values(
        // An enabled initial cutoff c plays at (c - 128) * 2.
        FilterCase{"InstrumentCutoffEngages", 0x80 | 64, 0, 0, kNoEnvelope, true, rep(128, 6)},
        FilterCase{"InstrumentCutoffNeedsTheFlag", 0x80 | 64, 0, 0, kNoEnvelope, false, rep(255, 6)},
        FilterCase{"CutoffWithoutItsEnableBitStaysOpen", 64, 0, 0, kNoEnvelope, true, rep(255, 6)},
        // Zxx below 0x80 sets the cutoff to xx * 2; Z80..Z8F only the resonance.
        FilterCase{"Z20SetsCutoff64", 0, kZ, 0x20, kNoEnvelope, true, cat(rep(255, 6), rep(64, 6))},
        FilterCase{"Z20NeedsTheFlag", 0, kZ, 0x20, kNoEnvelope, false, rep(255, 12)},
        FilterCase{"Z7FIsStillBelow255", 0, kZ, 0x7F, kNoEnvelope, true, cat(rep(255, 6), rep(254, 6))},
        FilterCase{"ResonanceAloneLeavesItOpen", 0, kZ, 0x8F, kNoEnvelope, true, rep(255, 12)},
        FilterCase{"Z10LowersAnInstrumentCutoff", 0x80 | 64, kZ, 0x10, kNoEnvelope, true, cat(rep(128, 6), rep(32, 6))},
        // On the instrument's own row the command outweighs the instrument's cutoff.
        FilterCase{"ZOnTheInstrumentsRowWins", 0x80 | 64, kZ, 0x10, kNoEnvelope, true, rep(32, 12), 0},
        FilterCase{"ZOnTheInstrumentsRowWinsOverAnOpenInstrument", 0, kZ, 0x20, kNoEnvelope, true, rep(64, 12), 0},
        // A filter envelope scales the cutoff (255 when none is set) tick by tick.
        FilterCase{"FilterEnvelopeEngages", 0, 0, 0, kFilterEnvelope, true, {128, 112, 96, 80, 64, 64}},
        FilterCase{"FilterEnvelopeNeedsTheFlag", 0, 0, 0, kFilterEnvelope, false, rep(255, 6)},
        FilterCase{"FilterEnvelopeScalesTheCutoff", 0x80 | 64, 0, 0, kFilterEnvelope, true, {64, 56, 48, 40, 32, 32}},
        FilterCase{"PitchEnvelopeLeavesItOpen", 0, 0, 0, kPitchEnvelope, true, rep(255, 6)}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// The mixed output: a square wave at the sample rate's Nyquist frequency,
// played with interpolation (the filter runs only in the interpolating loops).
struct Rendered {
    std::vector<std::int16_t> pcm;
    long roughness = 0;   // sum of the differences between neighbouring frames
};

Rendered render(int cutoff, bool filterFlag) {
    ItInstrumentSpec in = instrument(0, 0);
    in.filterCutoff = cutoff;
    const int defaults = test::PlaySetup{}.defaultFlags;
    const auto run = test::loadAndPlay(
        loadIt, test::buildIt(song({in}, {{.row = 0, .channel = 0, .note = kC5, .instrument = 1}})),
        {.defaultFlags = filterFlag ? defaults : defaults & ~kFilterFlag,
         .extraFlags = flags::Interpolate,
         .wave = {0x60, 0xA0}});
    Rendered r;
    if (!run.player) return r;
    const auto& out = run.player->output;   // 16-bit little-endian mono
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
        r.pcm.push_back(static_cast<std::int16_t>(out[i] | (out[i + 1] << 8)));
    for (std::size_t i = 1; i < r.pcm.size(); ++i) r.roughness += std::abs(r.pcm[i] - r.pcm[i - 1]);
    return r;
}

TEST(ItFilter, MixedOutput) {
    const Rendered open = render(0x80 | 64, false);
    ASSERT_GT(open.pcm.size(), 1000u);
    ASSERT_GT(open.roughness, 0);
    // Cutoff 255 (no enabled initial cutoff) never filters, flag or not.
    EXPECT_EQ(render(64, true).pcm, open.pcm);
    // A low cutoff with the flag takes most of the high frequencies away.
    const Rendered filtered = render(0x80 | 16, true);
    ASSERT_EQ(filtered.pcm.size(), open.pcm.size());
    EXPECT_LT(filtered.roughness * 4, open.roughness);
}

}  // namespace
}  // namespace trv
