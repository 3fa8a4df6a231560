// Tremor as each tracker gates the note, rendered by trv and heard tick by
// tick: Scream Tracker 3 plays Ixy as x + 1 ticks on and y + 1 off and
// starts the cycle again with every note; Impulse Tracker plays x and y
// ticks and runs on across notes (with old effects it counts as Scream
// Tracker does); Fast Tracker II's Txy has Scream Tracker's counts, moves on
// only after a row's first tick and leaves the note as its last tick left
// it, silent too, until an instrument comes. A zero parameter goes on with
// the last one everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/it_builder.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/s3m_builder.h"
#include "support/xm_fixture.h"

namespace trv::test {
namespace {

// 11025 Hz at 125 BPM: 220 frames a tick.
constexpr int kRate = 11025;
constexpr int kTickFrames = 220;
constexpr int kNoTremor = -1;

// One row of channel 0: a note (with or without its instrument), an
// instrument alone, and the tremor's parameter.
struct Cell {
    int row;
    bool note = false;
    bool instrument = false;
    int tremor = kNoTremor;
};

Bytes square() { return squareWave(16, 512); }

Bytes s3mSong(int speed, const std::vector<Cell>& cells) {
    S3mSpec s;
    s.speed = speed;
    S3mInstrument in;
    for (std::uint8_t b : square()) in.data.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    in.loopEnd = static_cast<std::uint32_t>(in.data.size());
    in.flags = 1;
    s.instruments = {in};
    for (const Cell& c : cells) {
        S3mCell k{.row = c.row, .channel = 0};
        if (c.note || c.instrument) k.note = c.note ? 0x40 : 0xFF;
        if (c.instrument) k.instrument = 1;
        if (c.tremor != kNoTremor) {
            k.command = 9;  // I
            k.param = c.tremor;
        }
        s.patterns[0].cells.push_back(k);
    }
    return buildS3m(s);
}

Bytes itSong(int speed, const std::vector<Cell>& cells, bool oldEffects) {
    ItSpec s;
    s.speed = speed;
    if (oldEffects) s.flags |= 0x10;
    ItSampleSpec smp;
    smp.data = square();
    smp.flags = 1 | 0x10;
    smp.loopEnd = static_cast<std::uint32_t>(smp.data.size());
    s.samples = {smp};
    for (const Cell& c : cells) {
        ItCell k{.row = c.row, .channel = 0};
        if (c.note) k.note = 60;
        if (c.instrument) k.instrument = 1;
        if (c.tremor != kNoTremor) {
            k.command = 9;  // I
            k.param = c.tremor;
        }
        s.patterns[0].cells.push_back(k);
    }
    return buildIt(s);
}

Bytes xmSong(int speed, const std::vector<Cell>& cells) {
    XmModule m;
    m.speed = speed;
    m.instruments = {XmInstrument::looped(square())};
    XmPattern p;
    for (const Cell& c : cells) {
        XmCell k;
        if (c.note) k.note = 49;
        if (c.instrument) k.instrument = 1;
        if (c.tremor != kNoTremor) {
            k.effect = 0x1D;  // T
            k.param = static_cast<std::uint8_t>(c.tremor);
        }
        p.set(c.row, 0, m.channels, k);
    }
    m.patterns = {p};
    return buildXm(m);
}

// Every tick of the first `rows` rows, a row to a word: '#' sounding, '.'
// silent, '?' neither (measured away from the tick's edges, where the
// mixer's ramps fall).
std::string heard(const std::vector<std::int16_t>& pcm, int speed, int rows) {
    std::vector<double> level;
    for (int t = 0; t < speed * rows; ++t) {
        const auto from = static_cast<std::size_t>(t * kTickFrames + kTickFrames / 4);
        level.push_back(rmsLevel(pcm, from, from + kTickFrames / 2));
    }
    const double loudest = *std::max_element(level.begin(), level.end());
    std::string out;
    for (int t = 0; t < speed * rows; ++t) {
        if (t > 0 && t % speed == 0) out += ' ';
        const double l = level[static_cast<std::size_t>(t)];
        out += l > loudest * 0.5 ? '#' : l < loudest * 0.05 ? '.' : '?';
    }
    return out;
}

struct TremorCase {
    std::string name;
    std::string file;
    std::function<Bytes(int, const std::vector<Cell>&)> song;
    int speed;
    std::vector<Cell> cells;
    std::string expected;  // as openmpt123 plays the same file
};
void PrintTo(const TremorCase& c, std::ostream* os) { *os << c.name; }

class TremorGate : public ::testing::TestWithParam<TremorCase> {};

TEST_P(TremorGate, TicksOnAndOff) {
    const TremorCase& c = GetParam();
    const Rendering r = renderModule(c.song(c.speed, c.cells), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const int rows = static_cast<int>(std::count(c.expected.begin(), c.expected.end(), ' ')) + 1;
    EXPECT_EQ(heard(r.pcm, c.speed, rows), c.expected);
}

const auto it = [](int speed, const std::vector<Cell>& cells) { return itSong(speed, cells, false); };
const auto itOldEffects = [](int speed, const std::vector<Cell>& cells) { return itSong(speed, cells, true); };

INSTANTIATE_TEST_SUITE_P(
    Formats, TremorGate,
    ::testing::Values(
        // I21: 3 ticks on, 2 off, on across the rows; a row without tremor
        // plays, I00 goes on with the cycle, a note starts it again.
        TremorCase{"S3m",
                   "tremor.s3m",
                   s3mSong,
                   6,
                   {{0, true, true, 0x21},
                    {1, false, false, 0x21},
                    {3, false, false, 0x00},
                    {4, true, false, 0x21},
                    {5, false, false, 0x21}},
                   "###..# ##..## ###### #..### ###..# ##..##"},
        // I31: 3 on, 1 off, and the note of row 2 leaves the cycle running.
        TremorCase{"It",
                   "tremor.it",
                   it,
                   5,
                   {{0, true, true, 0x31}, {1, false, false, 0x31}, {2, true, false, 0x31}, {4, false, false, 0x00}},
                   "###.# ##.## #.### ##### .###."},
        TremorCase{"ItOldEffects",
                   "tremor.it",
                   itOldEffects,
                   5,
                   {{0, true, true, 0x31}, {1, false, false, 0x31}, {2, false, false, 0x31}},
                   "####. .#### ..###"},
        // T21: 3 on, 2 off from each row's second tick; the silence of row
        // 2's last tick holds through row 3, until row 4's instrument.
        TremorCase{"Xm",
                   "tremor.xm",
                   xmSong,
                   4,
                   {{0, true, true, 0x21},
                    {1, false, false, 0x21},
                    {2, false, false, 0x21},
                    {4, false, true},
                    {5, false, false, 0x21},
                    {6, true, false, 0x00}},
                   "#### #..# ###. .... #### #### #..#"}),
    [](const ::testing::TestParamInfo<TremorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
