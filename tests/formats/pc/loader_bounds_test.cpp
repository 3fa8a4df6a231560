// Hostile files whose damage is in how much work or memory they ask for
// rather than in where they point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "mixer/patch.h"
#include "support/single_loader_run.h"
#include "support/xm_fixture.h"

namespace trv {
namespace {

// Samples past the last patch number are not stored; the loader still has
// to move past their data to find the next instrument header.
TEST(XmBounds, SamplesBeyondThePatchTableAreSkippedInPlace) {
    test::XmModule m;
    m.patterns.resize(1);
    for (int i = 0; i < 18; ++i) {
        test::XmInstrument ins;
        ins.name = "ins" + std::to_string(i);
        for (int k = 0; k < 16; ++k) ins.samples.push_back(test::XmSample::pcm8(std::vector<std::int8_t>(10, 3)));
        m.instruments.push_back(ins);
    }
    m.instruments.back().name = "after the table";
    const auto run = test::runLoader(loadXm, test::buildXm(m), {.keepPatches = true});
    ASSERT_EQ(run->result, 0);
    ASSERT_EQ(run->module.instruments.size(), 18u);
    EXPECT_EQ(run->module.instruments[16].name, "ins16");
    EXPECT_EQ(run->module.instruments[17].name, "after the table");
    EXPECT_EQ(run->module.instruments[17].subInstrumentCount, 16);
    EXPECT_NE(run->drivers.patch(kMaxPatches - 1), nullptr);
}

}  // namespace
}  // namespace trv
