// AdLib instruments of an S3M module played by trv through the OPL2
// emulator: pitch, waveform, each channel's volume and the level against
// samples, measured on the rendered PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "support/pcm_probe.h"
#include "support/s3m_builder.h"
#include "support/spectrum.h"

namespace trv {
namespace {

constexpr int kRate = 44100;

// One AdLib melody instrument: a sustained carrier of the given waveform
// at the given frequency multiple, added to a modulator turned all the way
// down, so the chip plays close to the carrier's waveform alone.
test::S3mInstrument adlibInstrument(int multiple, int waveform = 0) {
    test::S3mInstrument in;
    in.type = 2;
    in.name = "fm";
    const auto character = static_cast<std::uint8_t>(0x20 | multiple);
    in.registers = {character, character, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(waveform),
                    0x01, 0x00};
    return in;
}

// A module of AdLib channels 1, 2, ... playing `cells`, rendered mono.
std::vector<std::int16_t> renderAdlib(const std::vector<test::S3mInstrument>& instruments,
                                      const std::vector<test::S3mCell>& cells, int adlibChannels,
                                      int seconds = 2) {
    test::S3mSpec spec;
    spec.masterVolume = 0x30;
    spec.sampleFormat = 1;
    spec.channelSettings.fill(0xFF);
    for (int c = 0; c < adlibChannels; ++c) spec.channelSettings[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(16 + c);
    spec.instruments = instruments;
    spec.patterns[0].cells = cells;
    const test::Rendering r = test::renderModule(test::buildS3m(spec), "adlib.s3m", kRate, {"-t", std::to_string(seconds)});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.pcm;
}

std::vector<std::int16_t> slice(const std::vector<std::int16_t>& pcm, double from, double seconds) {
    const auto a = static_cast<std::size_t>(from * kRate);
    const auto b = std::min(pcm.size(), a + static_cast<std::size_t>(seconds * kRate));
    return a < b ? std::vector<std::int16_t>(pcm.begin() + static_cast<long>(a), pcm.begin() + static_cast<long>(b))
                 : std::vector<std::int16_t>{};
}

TEST(FmRender, AHeldAdlibNoteSoundsAtItsPitch) {
    struct Case {
        const char* name;
        int noteByte;   // S3M: octave in the high nibble, semitone in the low
        int multiple;
        double hz;      // 3600000 / 72 x F-number x 2^(block - 20) x multiple
    };
    const Case cases[] = {
        {"C-4", 0x40, 1, 261.69},
        {"A-4", 0x49, 1, 440.22},
        {"C-4 at multiple 2", 0x40, 2, 523.38},
        {"C-3", 0x30, 1, 130.84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pcm = renderAdlib({adlibInstrument(c.multiple)}, {{0, 0, c.noteByte, 1, 64}}, 1);
        const auto held = slice(pcm, 0.5, 1);
        ASSERT_EQ(held.size(), static_cast<std::size_t>(kRate));
        EXPECT_GT(test::rmsLevel(held, 0, held.size()), 1000.0) << "the note is silent";
        // Within 2 cents: the F-number table itself. The few cents by which
        // the player's periods miss a note (8 at C-4) used to reach the
        // chip and play it sharp; a sampled voice plays the note in the
        // pitch model's 1/8-semitone steps, and so now does the chip.
        EXPECT_NEAR(1200 * std::log2(test::dominantFrequency(held, kRate, 50, 2000) / c.hz), 0, 2.0);
    }
}

TEST(FmRender, TheInstrumentChoosesItsWaveform) {
    // A sine has no second harmonic; waveform 1 (the positive half of a
    // sine, silence for the other half) has a strong one, 7.4 dB below
    // the fundamental.
    struct Case {
        int waveform;
        double lowest, highest;   // second harmonic against the first, dB
    };
    const Case cases[] = {{0, -200, -35}, {1, -10, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waveform);
        const auto held = slice(renderAdlib({adlibInstrument(1, c.waveform)}, {{0, 0, 0x40, 1, 64}}, 1), 0.5, 1);
        const double second = test::relativeDb(held, kRate, 2 * 261.69, 261.69);
        EXPECT_GT(second, c.lowest);
        EXPECT_LT(second, c.highest);
    }
}

TEST(FmRender, EachAdlibChannelSoundsAtItsOwnVolume) {
    // C-4 on the first channel and G-4 on the second, at the volumes given
    // by the volume column. Carrier level 0 at volume 16 becomes 48 (63 -
    // 63 x 16 / 64): 36 dB down. Whichever channel comes first, the other
    // keeps its own level.
    struct Case {
        int first, second;
        double expectedDb;   // G-4 against C-4
    };
    const Case cases[] = {{64, 16, -36}, {16, 64, 36}, {64, 64, 0}, {32, 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " and " << c.second);
        const auto held = slice(renderAdlib({adlibInstrument(1)}, {{0, 0, 0x40, 1, c.first}, {0, 1, 0x47, 1, c.second}}, 2),
                                0.5, 1);
        EXPECT_NEAR(test::relativeDb(held, kRate, 392.08, 261.69), c.expectedDb, 3.0);
    }
    // A volume slide down to 0 takes the note to the chip's quietest
    // level, 47 dB down (41 as openmpt renders it).
    std::vector<test::S3mCell> cells{{0, 0, 0x40, 1, 64}};
    for (int row = 1; row < 32; ++row) cells.push_back({row, 0, -1, 0, -1, 4, 0x0F});   // D0F: down 15 a row
    const auto pcm = renderAdlib({adlibInstrument(1)}, cells, 1, 3);
    const double start = test::rmsLevel(pcm, 0, kRate / 20);
    EXPECT_GT(start, 1000.0);
    EXPECT_LT(20 * std::log10(test::rmsLevel(pcm, kRate, 2 * kRate) / start), -38.0);
}

TEST(FmRender, AnAdlibNoteIsAsLoudAsASampleAtFullVolume) {
    // A full-scale 8-bit sine sample at C-4 for half the song, then the
    // sine instrument at C-4: Scream Tracker 3 (as openmpt renders it, at
    // master volume 48) has the two within half a decibel.
    test::S3mInstrument sample;
    sample.type = 1;
    sample.name = "sine";
    for (int i = 0; i < 256; ++i)
        sample.data.push_back(static_cast<std::uint8_t>(std::lround(127 * std::sin(2 * std::numbers::pi * i / 256))));
    sample.loopStart = 0;
    sample.loopEnd = 256;
    sample.flags = 1;
    test::S3mSpec spec;
    spec.masterVolume = 0x30;
    spec.sampleFormat = 1;
    spec.channelSettings.fill(0xFF);
    spec.channelSettings[0] = 0;    // sample channel, left
    spec.channelSettings[1] = 16;   // AdLib melody channel 1
    spec.instruments = {sample, adlibInstrument(1)};
    spec.patterns[0].cells = {{0, 0, 0x40, 1, 64}, {32, 0, 254, 0}, {32, 1, 0x40, 2, 64}};
    const test::Rendering r = test::renderModule(test::buildS3m(spec), "level.s3m", kRate, {"-t", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double sampled = test::rmsLevel(r.pcm, kRate / 2, 3 * kRate);
    const double fm = test::rmsLevel(r.pcm, 9 * kRate / 2, 7 * kRate);
    ASSERT_GT(sampled, 1000.0);
    EXPECT_NEAR(20 * std::log10(fm / sampled), 0.35, 1.5);
}

}  // namespace
}  // namespace trv
