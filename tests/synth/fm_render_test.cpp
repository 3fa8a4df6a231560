// AdLib instruments of an S3M module played by trv through the OPL2
// emulator: the held note sounds at the pitch the note asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/s3m_builder.h"
#include "support/temp_dir.h"

namespace trv {
namespace {

// Power of one frequency in the samples (Goertzel).
double power(const std::vector<double>& x, double hz, double rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The strongest frequency between 50 and 2000 Hz, to a tenth of a hertz.
double dominantFrequency(const std::vector<double>& x, double rate) {
    double best = 50;
    double bestPower = -1;
    for (double hz = 50; hz <= 2000; hz += 1) {
        const double p = power(x, hz, rate);
        if (p > bestPower) bestPower = p, best = hz;
    }
    const double centre = best;
    for (double hz = centre - 1; hz <= centre + 1; hz += 0.1) {
        const double p = power(x, hz, rate);
        if (p > bestPower) bestPower = p, best = hz;
    }
    return best;
}

// One AdLib melody instrument: a sustained carrier at the given frequency
// multiple, added to a modulator turned all the way down, so the chip
// plays close to a sine.
test::S3mInstrument adlibInstrument(int multiple) {
    test::S3mInstrument in;
    in.type = 2;
    in.name = "sine";
    const auto character = static_cast<std::uint8_t>(0x20 | multiple);
    in.registers = {character, character, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    return in;
}

TEST(FmRender, AHeldAdlibNoteSoundsAtItsPitch) {
    struct Case {
        const char* name;
        int noteByte;   // S3M: octave in the high nibble, semitone in the low
        int multiple;
        double hz;      // 3600000 / 72 x F-number x 2^(block - 20) x multiple
    };
    const Case cases[] = {
        {"C-4", 0x40, 1, 261.7},
        {"A-4", 0x49, 1, 440.2},
        {"C-4 at multiple 2", 0x40, 2, 523.4},
        {"C-3", 0x30, 1, 130.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::S3mSpec spec;
        spec.channelSettings.fill(0xFF);
        spec.channelSettings[0] = 16;   // AdLib melody channel 1
        spec.instruments = {adlibInstrument(c.multiple)};
        spec.patterns[0].cells = {{0, 0, c.noteByte, 1, 64}};
        test::TempDir dir;
        const std::string module = dir.write("adlib.s3m", test::buildS3m(spec));
        const std::string out = (dir / "out.raw").string();
        test::RunSetup setup;
        setup.env["HOME"] = dir.path().string();
        const auto run = test::runTrv({"-t", "2", "-o", out, module}, setup);
        ASSERT_EQ(run.status, 0) << run.err;

        // 44100 Hz, 16-bit mono: a second of the held note from 0.5 s on.
        const std::vector<std::uint8_t> bytes = test::readFile(out);
        ASSERT_GE(bytes.size(), 2u * 44100 * 3 / 2);
        std::vector<double> x;
        double sumSquares = 0;
        for (std::size_t i = 22050; i < 22050 + 44100; ++i) {
            const auto v = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            x.push_back(v);
            sumSquares += static_cast<double>(v) * v;
        }
        EXPECT_GT(std::sqrt(sumSquares / static_cast<double>(x.size())), 1000.0) << "the note is silent";
        // The emulator's phase steps come out a few cents sharp; a wrong
        // F-number or block would be a semitone (6 %) or more away.
        EXPECT_NEAR(dominantFrequency(x, 44100), c.hz, c.hz * 0.005);
    }
}

}  // namespace
}  // namespace trv
