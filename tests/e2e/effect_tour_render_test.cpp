// The effect tours rendered by trv: the scale plays at its intervals, and
// a volume slide fades the note it slides without touching its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/effect_tours.h"
#include "support/pcm_probe.h"

namespace trv {
namespace {

struct Tour {
    std::string file;
    std::function<test::Bytes()> build;
    double rowSeconds;    // at the tour's first tempo
    // The most of its level row 43 keeps: Farandole's slide by 2 loses
    // a step of its volume column a row.
    double fadesTo;
};

void PrintTo(const Tour& t, std::ostream* os) { *os << t.file; }

class EffectTourRender : public ::testing::TestWithParam<Tour> {};

TEST_P(EffectTourRender, ScaleAndVolumeSlide) {
    constexpr int kRate = 44100;
    const Tour& t = GetParam();
    const test::Rendering r = test::renderModule(t.build(), t.file, kRate);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto row = [&](double n) { return static_cast<std::size_t>(n * t.rowSeconds * kRate); };
    // The middle of a row, away from the note's start.
    const auto pitch = [&](int n) { return test::crossingFrequency(r.pcm, kRate, row(n + 0.2), row(n + 0.9)); };
    const auto level = [&](int n) { return test::rmsLevel(r.pcm, row(n + 0.2), row(n + 0.9)); };
    const double base = pitch(0);
    ASSERT_GT(base, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(pitch(4 * i) / base, std::pow(2.0, test::kTourScale[i] / 12.0), 0.015) << "row " << 4 * i;
    // Rows 40..43 slide the volume down on a held note (to silence within
    // row 43 where it falls by 4 a tick).
    EXPECT_NEAR(pitch(42) / pitch(40), 1.0, 0.01);
    EXPECT_LT(level(43), t.fadesTo * level(40));
}

INSTANTIATE_TEST_SUITE_P(Formats, EffectTourRender,
                         ::testing::Values(Tour{"tour.far", test::farTour, 0.125, 0.85},
                                           Tour{"tour.ult", test::ultTour, 0.12, 0.6},
                                           Tour{"tour.ptm", test::ptmTour, 0.12, 0.6},
                                           Tour{"tour.imf", test::imfTour, 0.12, 0.6},
                                           Tour{"tour.mdl", test::mdlTour, 0.12, 0.6}),
                         [](const auto& info) { return info.param.file.substr(info.param.file.find('.') + 1); });

}  // namespace
}  // namespace trv
