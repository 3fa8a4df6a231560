// IMF and MDL modules rendered by trv: each plays for the time its song
// scan estimates, and a held note sounds at the pitch of its key (the MDL
// one from bit-packed sample data).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/imf_writer.h"
#include "support/mdl_writer.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave

// A key's frequency for a sample of base rate `c4Rate` (key 48 plays it at
// that rate, seen through the mixer's 6864 / 6847 step).
double keyFrequency(double c4Rate, int key) {
    return c4Rate * 6864.0 / 6847.0 * std::pow(2.0, (key - 48) / 12.0) / kWavePeriod;
}

struct RenderCase {
    std::string name;
    std::string file;
    std::function<Bytes()> build;
    std::string type;            // the loader that must take it, by its module type
    int ticks = 0;               // ticks the song lasts
    int tempo = 0;
    double frequency = 0;        // of the held note
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class ImfMdlRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ImfMdlRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) {
    const RenderCase& c = GetParam();
    const Rendering r = renderModule(c.build(), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Module type    : " + c.type + "\n"), std::string::npos) << r.err;
    const int frames = static_cast<int>(c.ticks * 0.01 * 250 * kRate / c.tempo);
    // The song's ticks, then the one short buffer the end-of-song drain writes.
    EXPECT_GE(static_cast<int>(r.pcm.size()), frames);
    EXPECT_LE(static_cast<int>(r.pcm.size()), frames + kRate / 50);
    const int ms = static_cast<int>(1000.0 * frames / kRate);
    char estimate[64];
    std::snprintf(estimate, sizeof estimate, "Estimated time : %dmin%02ds\n", (ms + 500) / 60000, ((ms + 500) / 1000) % 60);
    EXPECT_NE(r.err.find(estimate), std::string::npos) << r.err;
    const std::size_t quarter = r.pcm.size() / 4;
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, quarter, 3 * quarter), c.frequency, c.frequency * 0.01);
    EXPECT_GT(peakLevel(r.pcm, quarter, 3 * quarter), 1000);
}

Bytes imfSong() {
    ImfSpec spec;
    spec.speed = 2;
    spec.tempo = 125;
    spec.channels = {ImfChannel{.pan = 128}};
    // C-5 (key 60) on instrument 1, held for the whole pattern.
    spec.patterns = {ImfPattern{.rows = 64, .cells = {{.row = 0, .channel = 0, .note = 0x50, .instrument = 1}}}};
    ImfSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    s.flags = 1;
    s.volume = 64;
    ImfInstrument ins;
    ins.name = "square";
    ins.samples = {s};
    spec.instruments = {ins};
    return buildImf(spec);
}

Bytes mdlSong() {
    MdlSpec spec;
    spec.speed = 2;
    spec.tempo = 125;
    spec.channelSettings = {0x40};
    spec.patterns = {MdlPattern{.lastRow = 63, .tracks = {1}}};
    MdlTrackCode t;
    t.data({.note = 61, .instrument = 3});
    spec.tracks = {t};
    spec.instruments = {MdlInstrument{.number = 3, .name = "square", .samples = {{.sampleNumber = 5, .volume = 255}}}};
    MdlSample s{.number = 5, .name = "square", .rate = 8363, .data = squareWave(kWavePeriod, 16), .flags = 0x04};
    s.loopLength = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    return buildMdl(spec);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImfMdlRender,
    ::testing::Values(RenderCase{"Imf", "song.imf", imfSong, "IM10 (Imago Orpheus)", 64 * 2, 125, keyFrequency(8363, 60)},
                      RenderCase{"Mdl", "song.mdl", mdlSong, "DMDL 1.1", 64 * 2, 125, keyFrequency(8363, 60)}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
