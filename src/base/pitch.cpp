#include "base/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trv {

const std::array<std::array<int, 8>, 13> kPeriodTable{{
    {7254, 7202, 7150, 7099, 7047, 6997, 6946, 6896},
    {6847, 6798, 6749, 6700, 6652, 6604, 6556, 6509},
    {6462, 6416, 6370, 6324, 6278, 6233, 6188, 6144},
    {6100, 6056, 6012, 5969, 5926, 5883, 5841, 5799},
    {5757, 5716, 5675, 5634, 5593, 5553, 5513, 5474},
    {5434, 5395, 5356, 5318, 5279, 5241, 5204, 5166},
    {5129, 5092, 5056, 5019, 4983, 4947, 4912, 4876},
    {4841, 4806, 4772, 4738, 4703, 4670, 4636, 4603},
    {4570, 4537, 4504, 4472, 4439, 4407, 4376, 4344},
    {4313, 4282, 4251, 4221, 4190, 4160, 4130, 4100},
    {4071, 4042, 4013, 3984, 3955, 3927, 3898, 3870},
    {3842, 3815, 3787, 3760, 3733, 3706, 3679, 3653},
    {3627, 3601, 3575, 3549, 3523, 3498, 3473, 3448},
}};

namespace {

// The table's 104 entries read as one descending run, so that stepping
// back from the first entry of a row lands on the previous row's last.
int flatEntry(int index) { return kPeriodTable[static_cast<std::size_t>(index / 8)][static_cast<std::size_t>(index % 8)]; }

// The lowest table value is 3448 (13 bits plus the x16 of mixerPeriod), so
// shifting by 17 or more leaves nothing; bounding the shift keeps absurd
// notes from shifting past the width of int.
constexpr int kMaxShift = 20;

// Rows of the lowest octave and the value at which a period is doubled
// into it.
constexpr int kOctaveFloor = 3627;

// A finetune (1/128 semitone) in hundredths of a semitone, at the nearest
// of the table's eighth-semitone steps (halves away from zero). The steps'
// 12.5 hundredths round away from zero as well, so that mixerPeriod, which
// truncates a bend to its step, lands on that step: +1/8 is 13, not the 12
// that would play as no finetune at all, and -18/128 plays 1/8 low, not 2/8.
std::int64_t finetuneCents(int finetune) {
    const std::int64_t f = finetune;
    const std::int64_t steps = f >= 0 ? (f + 8) / 16 : -((-f + 8) / 16);
    return steps >= 0 ? (steps * 25 + 1) / 2 : (steps * 25 - 1) / 2;
}

}  // namespace

int notePeriod(int note, bool linear) {
    if (linear) return (120 - note) * 16;
    const int n = std::max(0, note + 1);
    const int shift = std::min(n / 12, kMaxShift);
    return kPeriodTable[static_cast<std::size_t>(n % 12)][0] >> shift;
}

int pitchOffset(int period, int note, int finetune, bool amigaRange, int glissando, bool linear) {
    if (note == 0) return 0;
    std::int64_t p = period;
    if (amigaRange) p = std::clamp<std::int64_t>(p, 108, 907);
    const std::int64_t tune = finetuneCents(finetune);
    std::int64_t offset;
    if (linear) {
        offset = (((120 - static_cast<std::int64_t>(note)) * 16 - p) * 100 >> 4) + tune;
    } else {
        p = std::max<std::int64_t>(p, 8);
        std::int64_t semis = 10 - static_cast<std::int64_t>(note);
        while (p < kOctaveFloor + 1) {
            p *= 2;
            semis += 12;
        }
        // A period above the table's top row stays in row 0 rather than
        // walking off the table.
        int row = 11;
        while (row > 0 && kPeriodTable[static_cast<std::size_t>(row)][0] < p) {
            --row;
            --semis;
        }
        const int top = kPeriodTable[static_cast<std::size_t>(row)][0];
        const int next = kPeriodTable[static_cast<std::size_t>(row + 1)][0];
        offset = ((top - p) * 100) / (top - next) + 100 * semis + tune;
    }
    if (glissando != 0) offset = (offset / 100) * 100;
    return static_cast<int>(std::clamp<std::int64_t>(offset, INT32_MIN, INT32_MAX));
}

int mixerPeriod(int note, int bend) {
    int fine = ((bend % 100) * 128) / 100;
    std::int64_t n = note;
    if (fine < 0)
        fine += 128;
    else
        ++n;
    n += bend / 100;
    if (n < 0) n = 0;
    const int shift = static_cast<int>(std::min<std::int64_t>(n / 12, kMaxShift));
    const int value = (kPeriodTable[static_cast<std::size_t>(n % 12)][static_cast<std::size_t>(fine >> 4)] * 16) >> shift;
    // The mixer divides by this period: notes far above the table's reach
    // keep the smallest period instead of 0.
    return std::max(value, 1);
}

int hertzShiftedPeriod(int finePeriod, int hertz, int baseRate) {
    if (baseRate <= 0) return finePeriod;
    constexpr double kFinePerOctave = 12.0 * 16 * kFinePeriodUnits;
    const double base = notePeriod(48, true) * static_cast<double>(kFinePeriodUnits);
    const double rate = baseRate * std::exp2((base - finePeriod) / kFinePerOctave);
    const double shifted = std::max(rate + hertz, 1.0);
    const double period = base - kFinePerOctave * std::log2(shifted / baseRate);
    return static_cast<int>(std::lround(std::clamp(period, -1e9, 1e9)));
}

int periodToNote(int period) {
    if (period <= 0) return 0;
    int note = 12;
    while (period <= kOctaveFloor) {
        note += 12;
        period *= 2;
    }
    int row = 11;
    while (kPeriodTable[static_cast<std::size_t>(row)][0] < period) {
        if (row == 0) return 0;  // above the table's first semitone
        --row;
        --note;
    }
    int k = 0;
    for (int i = 0; i < 7; ++i) {
        if (kPeriodTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)] <= period) {
            k = 7 - i;
            break;
        }
    }
    return note - k / 4;
}

RateNote rateToNote(int rate) {
    std::int64_t b = (static_cast<std::int64_t>(rate) * 140) / 256;
    if (b <= 0) return {};
    int t = 8;
    while (b <= kOctaveFloor) {
        t -= 12;
        b *= 2;
    }
    while (b > kPeriodTable[0][0]) {
        b /= 2;
        t += 12;
    }
    int index = 0;
    while (index + 8 < 104 && flatEntry(index) > b) {
        index += 8;
        --t;
    }
    int d = -1;
    while (index > 0 && flatEntry(index) < b) {
        --index;
        ++d;
    }
    return {t, d * 16};
}

}  // namespace trv
