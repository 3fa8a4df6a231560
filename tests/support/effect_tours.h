#pragma once
// Effect tours: one-channel songs that play the same 64 rows in every
// format they are written for: a scale, then the common effects one after
// the other, then a faster tempo. Their renders can be set beside another
// player's row by row, and each row's sound is known from the table.

#include <cstdint>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

enum class TourEffect {
    None,
    PortaUp,          // by 4 period units a tick
    PortaDown,
    TonePorta,        // by 8 units a tick, to the row's note
    Vibrato,          // speed 4, depth 6
    Arpeggio,         // +4 and +7 semitones
    VolumeDown,       // by 4 (of 64) a tick
    HalfVolume,       // set to half the full volume
    Faster,           // a quicker tempo from this row on
};

struct TourRow {
    int row = 0;
    int semitone = -1;   // above the tour's first note; -1: no note
    TourEffect effect = TourEffect::None;
};

// The rows every tour plays, in order.
const std::vector<TourRow>& tourRows();

// Rows of the tour, and the semitones of its scale (rows 0, 4, 8, 12).
inline constexpr int kTourRows = 64;
inline constexpr int kTourScale[] = {0, 4, 7, 12};
// Bytes a cycle of the tour's square wave.
inline constexpr int kTourWavePeriod = 32;

Bytes farTour();
Bytes ultTour();
Bytes ptmTour();
Bytes imfTour();
Bytes mdlTour();

}  // namespace trv::test
