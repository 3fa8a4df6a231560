// When a slide is heard, rendered by trv from MOD and XM files: Protracker
// and Fast Tracker II play each step in the tick that takes it, a fine
// slide on the row's first tick and the others from its second, as a set
// volume or a note is heard at once; a tone portamento does not step on
// the first tick of a row that goes on with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/mod_fixture.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"
#include "support/xm_fixture.h"

namespace trv::test {
namespace {

// 44100 Hz at 125 BPM: 882 frames a tick; speed 6.
constexpr int kRate = 44100;
constexpr int kTickFrames = 882;
constexpr int kWavePeriod = 16;

Bytes square() { return squareWave(kWavePeriod, 512); }

enum class Measure { Level, Pitch };

// A held note on row 0 (at volume 32 where `halfVolume`), then one command
// on rows 1 and 2, and nothing on row 3.
struct SlideRow {
    int effect;
    int param;
    int note = 0;  // MOD period or XM note given with it; 0 = none
};

Bytes modSong(bool halfVolume, const SlideRow& s) {
    ModFixture f;
    f.sample(0, square());
    f.instruments[0].loopLengthWords = kWavePeriod * 256;
    f.set(0, 0, 0, {428, 1, halfVolume ? 0xC : 0, halfVolume ? 32 : 0});
    f.set(0, 1, 0, {s.note, 0, s.effect, s.param});
    f.set(0, 2, 0, {0, 0, s.effect, s.effect == 0x3 ? 0 : s.param});
    f.set(0, 4, 0, {0, 0, 0xD, 0});
    return f.build();
}

Bytes xmSong(bool halfVolume, const SlideRow& s) {
    XmModule m;
    m.instruments = {XmInstrument::looped(square())};
    XmPattern p;
    p.set(0, 0, m.channels, {49, 1, static_cast<std::uint8_t>(halfVolume ? 0x30 : 0), 0, 0});
    const auto effect = static_cast<std::uint8_t>(s.effect), param = static_cast<std::uint8_t>(s.param);
    p.set(1, 0, m.channels, {static_cast<std::uint8_t>(s.note), 0, 0, effect, param});
    p.set(2, 0, m.channels, {0, 0, 0, effect, static_cast<std::uint8_t>(s.effect == 0x3 ? 0 : s.param)});
    p.set(4, 0, m.channels, {0, 0, 0, 0xD, 0});
    m.patterns = {p};
    return buildXm(m);
}

// The level or the pitch of a tick, away from its edges (and from the
// mixer's fade of a change at the start of a tick).
double tickValue(const std::vector<std::int16_t>& pcm, int tick, Measure m) {
    const auto from = static_cast<std::size_t>(tick * kTickFrames + kTickFrames / 4);
    const auto to = static_cast<std::size_t>((tick + 1) * kTickFrames - kTickFrames / 16);
    return m == Measure::Level ? rmsLevel(pcm, from, to) : crossingFrequency(pcm, kRate, from, to);
}

// Ticks 6 to 23 (rows 1 to 3) against the tick before each: '+' higher,
// '-' lower, '=' the same (within 0.5%), a row to a word.
std::string changes(const std::vector<std::int16_t>& pcm, Measure m) {
    std::string out;
    for (int t = 6; t < 24; ++t) {
        if (t > 6 && t % 6 == 0) out += ' ';
        const double before = tickValue(pcm, t - 1, m), now = tickValue(pcm, t, m);
        out += std::abs(now - before) <= 0.005 * before ? '=' : now > before ? '+' : '-';
    }
    return out;
}

struct SlideCase {
    std::string name;
    std::string file;
    std::function<Bytes(bool, const SlideRow&)> song;
    bool halfVolume;
    SlideRow slide;
    Measure measure;
    std::string heard;
};
void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }

class SlideTiming : public ::testing::TestWithParam<SlideCase> {};

TEST_P(SlideTiming, StepsHeardInTheirTick) {
    const SlideCase& c = GetParam();
    const Rendering r = renderModule(c.song(c.halfVolume, c.slide), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(changes(r.pcm, c.measure), c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SlideTiming,
    ::testing::Values(
        SlideCase{"ModSetVolume", "slide.mod", modSong, false, {0xC, 16}, Measure::Level, "-===== ====== ======"},
        SlideCase{"ModVolumeSlide", "slide.mod", modSong, false, {0xA, 0x02}, Measure::Level, "=----- =----- ======"},
        SlideCase{"ModFineVolumeUp", "slide.mod", modSong, true, {0xE, 0xA4}, Measure::Level, "+===== +===== ======"},
        SlideCase{"ModPortaUp", "slide.mod", modSong, false, {0x1, 0x10}, Measure::Pitch, "=+++++ =+++++ ======"},
        SlideCase{"ModFinePortaDown", "slide.mod", modSong, false, {0xE, 0x28}, Measure::Pitch, "-===== -===== ======"},
        // To period 320 at 16 a tick: it gets there on row 2's second step.
        SlideCase{
            "ModTonePorta", "slide.mod", modSong, false, {0x3, 0x10, 320}, Measure::Pitch, "=+++++ =++=== ======"},
        SlideCase{"XmVolumeSlide", "slide.xm", xmSong, false, {0xA, 0x02}, Measure::Level, "=----- =----- ======"},
        SlideCase{"XmFineVolumeUp", "slide.xm", xmSong, true, {0xE, 0xA4}, Measure::Level, "+===== +===== ======"},
        SlideCase{
            "XmGlobalVolumeSlide", "slide.xm", xmSong, false, {0x11, 0x04}, Measure::Level, "=----- =----- ======"},
        SlideCase{"XmPortaDown", "slide.xm", xmSong, false, {0x2, 0x10}, Measure::Pitch, "=----- =----- ======"}),
    [](const ::testing::TestParamInfo<SlideCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
