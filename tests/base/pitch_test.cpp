#include "base/pitch.h"

#include <gtest/gtest.h>

namespace trv {
namespace {

TEST(PeriodTable, RunsDownwardAcrossRows) {
    EXPECT_EQ(kPeriodTable[0][0], 7254);
    EXPECT_EQ(kPeriodTable[12][7], 3448);
    int previous = kPeriodTable[0][0] + 1;
    for (const auto& row : kPeriodTable)
        for (int v : row) {
            EXPECT_LT(v, previous);
            previous = v;
        }
}

struct NotePeriodCase {
    int note;
    bool linear;
    int period;
};

TEST(NotePeriod, BothScales) {
    const NotePeriodCase cases[] = {
        {48, false, 427}, {48, true, 1152}, {36, false, 855}, {60, false, 213},
        {0, true, 1920},  {120, true, 0},   {-1, false, 7254}, {1000, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notePeriod(c.note, c.linear), c.period) << c.note << (c.linear ? " linear" : " amiga");
}

struct OffsetCase {
    int period, note, finetune;
    bool amigaRange;
    int glissando;
    bool linear;
    int offset;
};

TEST(PitchOffset, WorkedValues) {
    const OffsetCase cases[] = {
        {1152, 48, 0, false, 0, true, 0},
        {1152, 48, 64, false, 0, true, 50},
        {1152, 48, -64, false, 0, true, -50},
        {1136, 48, 0, false, 0, true, 100},       // one semitone up in linear units
        {1152, 0, 64, false, 0, true, 0},         // no note, no offset
        {427, 48, 0, false, 0, false, 3},         // the integer period loses a fraction
        {403, 48, 0, false, 0, false, 103},
        {1152 - 24, 48, 0, false, 1, true, 100},  // 150 with glissando
        {1152 + 24, 48, 0, false, 1, true, -100}, // -150 with glissando
        {20, 48, 0, true, 0, false, pitchOffset(108, 48, 0, false, 0, false)},   // range floor
        {2000, 48, 0, true, 0, false, pitchOffset(907, 48, 0, false, 0, false)}, // range ceiling
        {20000, 48, 0, false, 0, false, -8031},   // beyond the table: stays on row 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(pitchOffset(c.period, c.note, c.finetune, c.amigaRange, c.glissando, c.linear), c.offset)
            << "period " << c.period << " note " << c.note;
}

TEST(PitchOffset, GlissandoTruncatesTowardZero) {
    // 175 and -175 hundredths: a semitone in linear units and a finetune of
    // six eighths (96/128, 75 hundredths).
    EXPECT_EQ(pitchOffset(1152 - 16, 48, 96, false, 1, true), 100);
    EXPECT_EQ(pitchOffset(1152 + 16, 48, -96, false, 1, true), -100);
    EXPECT_EQ(pitchOffset(1152 - 16, 48, 96, false, 0, true), 175);
}

// A finetune plays at the nearest eighth of a semitone, the step the mixer
// period can show, in hundredths that the mixer period truncates to that
// very step: +1/8 (Protracker's finetune 1) is 13 and sounds 1/8 high, where
// 12 sounded as no finetune at all.
TEST(PitchOffset, FinetunesTakeTheNearestEighth) {
    const struct {
        int finetune, cents, period;
    } cases[] = {
        {0, 0, 6847},     {5, 0, 6847},     {7, 0, 6847},     {8, 13, 6798},   {16, 13, 6798},
        {18, 13, 6798},   {24, 25, 6749},   {80, 63, 6604},   {127, 100, 6462}, {-8, -13, 6896},
        {-16, -13, 6896}, {-18, -13, 6896}, {-25, -25, 6946}, {-128, -100, 7254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finetune);
        const int offset = pitchOffset(1152, 48, c.finetune, false, 0, true);
        EXPECT_EQ(offset, c.cents);
        EXPECT_EQ(mixerPeriod(48, offset), c.period);
        // The few hundredths an integer Amiga period adds stay on the step.
        EXPECT_EQ(mixerPeriod(48, pitchOffset(427, 48, c.finetune, false, 0, false)), c.period);
    }
}

struct MixerCase {
    int note, bend, period;
};

TEST(MixerPeriod, WorkedValues) {
    const MixerCase cases[] = {
        {48, 0, 6847}, {48, 100, 6462}, {48, -100, 7254}, {60, 0, 3423},
        {48, 12, 6847}, {48, 13, 6798}, {48, -13, 6896}, {-50, 0, 7254 * 16},
    };
    for (const auto& c : cases) EXPECT_EQ(mixerPeriod(c.note, c.bend), c.period) << c.note << "/" << c.bend;
}

TEST(MixerPeriod, BendBelowAnEighthKeepsThePeriod) {
    for (int bend = 0; bend <= 12; ++bend) EXPECT_EQ(mixerPeriod(48, bend), 6847) << bend;
}

TEST(MixerPeriod, AbsurdNotesNeverGiveZero) {
    EXPECT_GE(mixerPeriod(100000, 0), 1);
    EXPECT_GE(mixerPeriod(0, 2000000000), 1);
    EXPECT_GE(mixerPeriod(0, -2000000000), 1);
}

TEST(PeriodToNote, WorkedValues) {
    const std::pair<int, int> cases[] = {
        {856, 37}, {808, 38}, {428, 49}, {214, 61}, {113, 72}, {1712, 25},
        {3424, 13}, {6848, 1}, {0, 0}, {7300, 0}, {7254, 0}, {-5, 0}, {4095, 10},
    };
    for (auto [period, note] : cases) EXPECT_EQ(periodToNote(period), note) << period;
}

TEST(RateToNote, WorkedValues) {
    struct Case {
        int rate, transpose, finetune;
    };
    const Case cases[] = {
        {8363, 0, 0},    {16726, 12, 0}, {4181, -12, 0}, {8287, -1, 96}, {8000, -1, 16},
        {22050, 16, 96}, {44100, 28, 96}, {1, 0, 0},     {0, 0, 0},     {-8363, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = rateToNote(c.rate);
        EXPECT_EQ(r.transpose, c.transpose) << c.rate;
        EXPECT_EQ(r.finetune, c.finetune) << c.rate;
    }
}

TEST(RateToNote, ExtremeRatesStayOnTheTable) {
    for (int rate : {2, 100, 1000000, 2000000000}) {
        const auto r = rateToNote(rate);
        EXPECT_GE(r.finetune, 0) << rate;
        EXPECT_LT(r.finetune, 128) << rate;
    }
}

// Slides in hertz at linear periods (1/256 units): note 48 (period 1152)
// plays at the base rate, 192 units an octave.
TEST(HertzShiftedPeriod, MovesTheRateByHertz) {
    constexpr int kNote48 = 1152 * kFinePeriodUnits;
    constexpr int kOctave = 192 * kFinePeriodUnits;
    EXPECT_EQ(hertzShiftedPeriod(kNote48, 8363, 8363), kNote48 - kOctave);
    EXPECT_EQ(hertzShiftedPeriod(kNote48 - kOctave, -8363, 8363), kNote48);
    EXPECT_EQ(hertzShiftedPeriod(kNote48, 0, 8363), kNote48);
    // The same hertz are about twice the step an octave lower.
    const int low = kNote48 + kOctave;
    EXPECT_NEAR(low - hertzShiftedPeriod(low, 80, 8363), 2 * (kNote48 - hertzShiftedPeriod(kNote48, 80, 8363)), 20);
    // Steps smaller than a period unit add up: 100 slides of 40 Hz from two
    // octaves up, a third of a unit each, reach the rate one slide of 4000 Hz does.
    const int high = kNote48 - 2 * kOctave;
    EXPECT_LT(high - hertzShiftedPeriod(high, 40, 8363), kFinePeriodUnits / 2);
    int p = high;
    for (int i = 0; i < 100; ++i) p = hertzShiftedPeriod(p, 40, 8363);
    EXPECT_NEAR(p, hertzShiftedPeriod(high, 4000, 8363), 50);
    // The rate stops at 1 Hz; without a base rate nothing moves.
    EXPECT_EQ(hertzShiftedPeriod(kNote48, -100000, 8363), hertzShiftedPeriod(kNote48, -8362, 8363));
    EXPECT_EQ(hertzShiftedPeriod(kNote48, 80, 0), kNote48);
}

}  // namespace
}  // namespace trv
