// The level of Impulse Tracker's resonant filter: a sine rendered by trv
// with interpolation (the filter runs only there), filtered against
// unfiltered, for instrument cutoffs and for Z commands sent mid-note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/it_builder.h"
#include "support/pcm_probe.h"

namespace trv {
namespace {

using test::ItCell;
using test::ItInstrumentSpec;
using test::ItPatternSpec;
using test::ItSampleSpec;
using test::ItSpec;

constexpr int kC5 = 60;                   // stored IT note
constexpr int kInstrumentsFlags = 0x0D;   // stereo, instruments, linear slides
constexpr int kZ = 26;

ItPatternSpec pattern(int rows, std::vector<ItCell> cells) {
    ItPatternSpec p;
    p.rows = rows;
    p.cells = std::move(cells);
    return p;
}

// The level of a filtered sine against the same sine unfiltered, in dB, as
// trv renders it with interpolation (the filter runs only there). The
// expected levels are Impulse Tracker's filter response for the cutoff and
// resonance: with its published coefficients the frequency response is a
// two-pole low-pass, flat below the cutoff, with a resonant peak near it.
struct FilterLevelCase {
    std::string name;
    bool sixteenBit;
    double toneHz;
    int cutoff;             // instrument's initial cutoff byte (bit 7: on); 0 = none
    int resonance;          // instrument's initial resonance byte (bit 7: on)
    int laterZ;             // a Z command on row 1 (mid-note), -1 = none
    double expectedDb;
};

void PrintTo(const FilterLevelCase& c, std::ostream* os) { *os << c.name; }

class ItFilterLevel : public ::testing::TestWithParam<FilterLevelCase> {};

constexpr int kRate = 44100;
constexpr int kPeriod = 64;   // samples per period of the sine
constexpr std::size_t kRowFrames = 882 * 6;

ItSampleSpec sine(bool sixteenBit, double toneHz) {
    ItSampleSpec s;
    constexpr int kPeriods = 32;
    for (int i = 0; i < kPeriod * kPeriods; ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * i / kPeriod);
        if (sixteenBit) {
            const auto w = static_cast<std::int16_t>(16000 * v);
            s.data.push_back(static_cast<std::uint8_t>(w & 0xFF));
            s.data.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
        } else {
            s.data.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(62 * v)));
        }
    }
    s.flags = 1 | (sixteenBit ? 2 : 0) | 0x10;   // data, width, loop
    s.loopEnd = kPeriod * kPeriods;
    s.rate = static_cast<std::uint32_t>(toneHz * kPeriod);   // C-5 plays one period per kPeriod samples
    return s;
}

double level(const FilterLevelCase& c, bool filtered) {
    ItSpec s;
    s.flags = kInstrumentsFlags;
    ItInstrumentSpec in;
    in.keyboard = ItInstrumentSpec::identityKeyboard(1);
    if (filtered) {
        in.filterCutoff = c.cutoff;
        in.filterResonance = c.resonance;
    }
    s.instruments = {in};
    s.samples = {sine(c.sixteenBit, c.toneHz)};
    std::vector<ItCell> cells{{.row = 0, .channel = 0, .note = kC5, .instrument = 1}};
    if (filtered && c.laterZ >= 0) cells.push_back({.row = 1, .channel = 0, .command = kZ, .param = c.laterZ});
    s.patterns = {pattern(8, cells)};
    const test::Rendering r = test::renderModule(test::buildIt(s), "filter.it", kRate, {"-i"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Rows 3 to 5: well after the note's start and the mid-note command.
    return test::rmsLevel(r.pcm, 3 * kRowFrames, 6 * kRowFrames);
}

TEST_P(ItFilterLevel, AgainstTheUnfilteredTone) {
    const FilterLevelCase& c = GetParam();
    const double open = level(c, false);
    ASSERT_GT(open, 1000.0);
    const double filtered = level(c, true);
    ASSERT_GT(filtered, 0.0) << "the filter silenced the voice";
    EXPECT_NEAR(20.0 * std::log10(filtered / open), c.expectedDb, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItFilterLevel,
    ::testing::Values(
        // Cutoff 64 (830 Hz), resonance 0: flat, a slight rise, -3 dB above it, then 12 dB per octave.
        FilterLevelCase{"Z40Res0At250Hz", true, 250, 0x80 | 64, 0x80, -1, 0.3},
        FilterLevelCase{"Z40Res0At500Hz", true, 500, 0x80 | 64, 0x80, -1, 0.8},
        FilterLevelCase{"Z40Res0At1000Hz", true, 1000, 0x80 | 64, 0x80, -1, -3.2},
        FilterLevelCase{"Z40Res0At2400Hz", true, 2400, 0x80 | 64, 0x80, -1, -18.5},
        // Resonance 64 lifts the tone just below the cutoff.
        FilterLevelCase{"Z40Res64At800Hz", true, 800, 0x80 | 64, 0x80 | 64, -1, 11.2},
        FilterLevelCase{"Z40Res64At1600Hz", true, 1600, 0x80 | 64, 0x80 | 64, -1, -9.0},
        // 8-bit samples filter as well as 16-bit ones.
        FilterLevelCase{"EightBitZ40At1000Hz", false, 1000, 0x80 | 64, 0x80, -1, -3.2},
        // Switched on mid-note, by a command on a later row.
        FilterLevelCase{"Z40LaterAt500Hz", true, 500, 0, 0, 0x40, 0.8},
        FilterLevelCase{"EightBitZ40LaterAt1000Hz", false, 1000, 0, 0, 0x40, -3.2},
        FilterLevelCase{"EightBitZ20LaterAt1200Hz", false, 1200, 0, 0, 0x20, -22.3},
        // The lowest cutoff (130 Hz) keeps its response too.
        FilterLevelCase{"Z00LaterAt1000Hz", true, 1000, 0, 0, 0x00, -35.3}),
    [](const ::testing::TestParamInfo<FilterLevelCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv
