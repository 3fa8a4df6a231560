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
#include "support/held_note_render.h"
#include "support/pcm_probe.h"

namespace trv::test {
namespace {

constexpr int kRate = 8000;
constexpr int kWavePeriod = 32;   // bytes per cycle of the fixture's square wave

double keyFrequency(double c4Rate, int key) { return test::keyFrequency(c4Rate, key, kWavePeriod); }

using RenderCase = HeldNoteSong;

class ImfMdlRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ImfMdlRender, PlaysTheEstimatedTimeAtThePitchOfItsKey) { expectPlaysItsTicksAtItsPitch(GetParam(), kRate); }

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
