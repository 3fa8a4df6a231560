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

// Loader conversions.
int periodToNote(int period);
struct RateNote {
    int transpose = 0;
    int finetune = 0;
};
RateNote rateToNote(int rate);

}  // namespace trv
