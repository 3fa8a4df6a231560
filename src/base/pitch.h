#pragma once
// The one model of pitch shared by the loaders, the player and the voices:
// the period table, the two period scales and the conversions between
// notes, periods, pitch offsets and mixer periods.

#include <array>

namespace trv {

// 13 semitone rows of 8 eighth-semitone steps, 7254 down to 3448.
extern const std::array<std::array<int, 8>, 13> kPeriodTable;

int notePeriod(int note, bool linear);
int pitchOffset(int period, int note, int finetune, bool amigaRange, int glissando, bool linear);
int mixerPeriod(int note, int bend);

// Slides in hertz (Composer 669 moves a note's playing rate by a number of
// hertz each tick, not its pitch by periods). Linear periods in 1/256 of a
// unit, so that the steps of a slow slide on a high note, less than a unit
// each, add up.
inline constexpr int kFinePeriodUnits = 256;
// One unit of a slide's parameter, in hertz.
inline constexpr int kHertzPerSlideStep = 40;
// The fine linear period whose playing rate lies `hertz` above (below, when
// negative) that of `finePeriod`, for a sample whose note 48 plays at
// `baseRate`. The rate does not fall below 1 Hz.
int hertzShiftedPeriod(int finePeriod, int hertz, int baseRate);

// Loader conversions.
int periodToNote(int period);
struct RateNote {
    int transpose = 0;
    int finetune = 0;
};
RateNote rateToNote(int rate);

}  // namespace trv
