// Notes of Ultra Tracker, Farandole, MultiTracker and OctaMED modules,
// rendered by trv at a low, a middle and a high key and with their tuning
// fields changed: each sounds at the pitch its own tracker gives it. The PC
// trackers play a sample at its own rate at key 48 from 8363 Hz; OctaMED
// plays Amiga periods, C-2 (period 428) at the PAL machine's 8287 Hz. A
// wrong C-4 rate moves every note of the format by the same interval (16
// cents between the two rates), which is what these catch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "support/mmd_writer.h"
#include "support/pc_module_builders.h"
#include "support/pcm_probe.h"

namespace trv::test {
namespace {

constexpr int kRate = 22050;
constexpr int kWavePeriod = 32;  // bytes a cycle of the looped square wave
constexpr int kPcRate = 8363;
constexpr int kAmigaRate = 8287;

Bytes wave() { return squareWave(kWavePeriod, 16); }

struct TrackerPitchCase {
    std::string name;
    std::string file;
    std::function<Bytes()> build;
    int c4Rate;        // Hz at key 48 without finetune, as the tracker plays it
    int key;           // the note's key (48: middle C)
    int finetune = 0;  // in 1/128 semitone
};

void PrintTo(const TrackerPitchCase& c, std::ostream* os) { *os << c.name; }

// Ultra Tracker: stored note 13 is key 36. Version 4 stores a middle-C
// rate, earlier versions none.
Bytes ultSong(int version, int key, int rate) {
    UltSpec spec;
    spec.version = version;
    UltSample s;
    s.data = wave();
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    s.flags = 8;
    s.rate = rate;
    spec.samples = {s};
    spec.channelEvents = {{{.note = key - 23, .sample = 1}}};
    return buildUlt(spec);
}

// Farandole Composer: stored note 1 is key 36; samples have no rate field.
Bytes farSong(int key) {
    FarSpec spec;
    FarSample s;
    s.data = wave();
    s.loop = true;
    s.loopEnd = static_cast<int>(s.data.size());
    spec.samples = {s};
    spec.cells = {{.row = 0, .channel = 0, .note = key - 35, .instrument = 0, .volume = 0xFF}};
    return buildFar(spec);
}

// MultiTracker: stored note 12 is key 36; the finetune is Protracker's
// signed nibble.
Bytes mtmSong(int key, int finetuneNibble) {
    MtmSpec spec;
    MtmSample s;
    s.data = wave();
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    s.finetune = finetuneNibble & 0x0F;
    spec.samples = {s};
    spec.cells = {{.track = 1, .row = 0, .b0 = (key - 24) << 2, .b1 = 0x10, .b2 = 0}};
    return buildMtm(spec);
}

// OctaMED: stored note 1 (C-1, period 856) is key 36; the finetune is
// Protracker's eighths, in the expansion record.
Bytes mmdSong(int version, int key, int finetune) {
    MmdSpec spec;
    spec.version = version;
    MmdInstrument in;
    in.data = wave();
    in.loopLengthWords = static_cast<int>(in.data.size() / 2);
    in.finetune = finetune;
    spec.instruments = {in};
    spec.cells = {{.block = 0, .row = 0, .track = 0, .note = key - 35, .instrument = 1}};
    return buildMmd(spec);
}

std::vector<TrackerPitchCase> cases() {
    std::vector<TrackerPitchCase> all;
    for (const int key : {36, 48, 60}) {
        const std::string k = std::to_string(key);
        all.push_back({"UltV3Key" + k, "song.ult", [key] { return ultSong(3, key, 0); }, kPcRate, key});
        all.push_back({"UltV4Key" + k, "song.ult", [key] { return ultSong(4, key, kPcRate); }, kPcRate, key});
        // Key 48 plays at the sample's own rate: half of 8363, an octave down.
        all.push_back(
            {"UltV4HalfRateKey" + k, "song.ult", [key] { return ultSong(4, key, kPcRate / 2); }, kPcRate / 2, key});
        all.push_back({"FarKey" + k, "song.far", [key] { return farSong(key); }, kPcRate, key});
        all.push_back({"MtmKey" + k, "song.mtm", [key] { return mtmSong(key, 0); }, kPcRate, key});
        all.push_back({"MtmFinetuneUpKey" + k, "song.mtm", [key] { return mtmSong(key, 5); }, kPcRate, key, 5 * 16});
        all.push_back(
            {"MtmFinetuneDownKey" + k, "song.mtm", [key] { return mtmSong(key, -4); }, kPcRate, key, -4 * 16});
        for (const int version : {0, 1, 2})
            all.push_back({"Mmd" + std::to_string(version) + "Key" + k, "song.med",
                           [version, key] { return mmdSong(version, key, 0); }, kAmigaRate, key});
        all.push_back(
            {"MmdFinetuneUpKey" + k, "song.med", [key] { return mmdSong(0, key, 3); }, kAmigaRate, key, 3 * 16});
        all.push_back(
            {"MmdFinetuneDownKey" + k, "song.med", [key] { return mmdSong(0, key, -4); }, kAmigaRate, key, -4 * 16});
    }
    return all;
}

class TrackerPitchRender : public ::testing::TestWithParam<TrackerPitchCase> {};

TEST_P(TrackerPitchRender, NoteSoundsAtItsTrackersPitch) {
    const TrackerPitchCase& c = GetParam();
    const Rendering r = renderModule(c.build(), c.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    // Key 48 plays the C-4 rate through the mixer's 6864 / 6847 step.
    const double expected =
        c.c4Rate * 6864.0 / 6847.0 * std::exp2((c.key - 48) / 12.0 + c.finetune / (128.0 * 12.0)) / kWavePeriod;
    // The pitch model's own steps stay within a few hundredths of a
    // semitone at these keys (0.3% is 5 hundredths).
    const std::size_t quarter = r.pcm.size() / 4;
    EXPECT_NEAR(crossingFrequency(r.pcm, kRate, quarter, 3 * quarter), expected, expected * 0.003);
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackerPitchRender, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<TrackerPitchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
