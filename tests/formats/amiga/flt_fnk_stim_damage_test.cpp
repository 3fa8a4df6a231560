// Damaged Startrekker, Funktracker and Slamtilt files: every mutant of a
// fixture that uses each part of its format loads or is refused with the
// format's codes, stays within bounds, and some of them play.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/flags.h"
#include "support/fnk_fixture.h"
#include "support/damage_sweep.h"
#include "support/mutations.h"
#include "support/pc_module_builders.h"
#include "support/player_harness.h"
#include "support/single_loader_run.h"
#include "support/startrekker_fixture.h"
#include "support/stim_fixture.h"

namespace trv {
namespace {

using test::Bytes;

// One row of the sweep. build is a function, so the fixture bytes are made inside the running test
// and not while the suite is registered; accepted lists the result codes a mutant may return
// without failing.
struct DamageCase {
    std::string name;
    LoaderFn loader;
    std::function<Bytes()> build;
    std::vector<int> accepted;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class AmigaTrackerDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(AmigaTrackerDamage, MutantsLoadOrAreRefused) {
    const DamageCase& c = GetParam();
    test::expectMutantsLoadOrAreRefused(c.loader, c.build(), {.accepted = c.accepted});
}

// Sixteen bytes per cycle and four cycles give 64 bytes, which bounds the loops that the fixtures
// below place on this wave.
Bytes wave() { return test::squareWave(16, 4); }

Bytes startrekkerFixture() {
    test::StartrekkerFixture f;
    f.base.songLength = 2;
    f.orders = {0, 1};
    f.base.sample(0, wave(), "loop");
    // Loop fields count 16-bit words: start 4 is byte 8, and 24 more words end the loop at byte
    // 56, inside the 64-byte wave.
    f.base.instruments[0].loopStartWords = 4;
    f.base.instruments[0].loopLengthWords = 24;
    f.base.sample(1, Bytes(20, 0x30), "plain");
    f.set(0, 0, 1, test::ModCell{428, 1, 0xA, 0x02});
    // Channel 6 is one of the last four, which an eight-channel song keeps in the second half of
    // its stored pattern, so damage can reach both halves.
    f.set(1, 3, 6, test::ModCell{214, 2, 0x4, 0x37});
    return f.build();
}

Bytes fnkFixture() {
    test::FnkSpec spec;
    spec.orders = {0, 1};
    spec.breakRows[1] = 20;
    spec.instruments = {{.name = "loop", .data = wave(), .loopStart = 8, .volume = 200},
                        {.name = "plain", .data = Bytes(20, 0x30), .volume = 90}};
    // Instruments count from 0 in these cells, while the Slamtilt cells below count samples from
    // 1.
    spec.cells = {{.row = 0, .channel = 0, .note = 24, .instrument = 0},
                  {.pattern = 1, .row = 3, .channel = 3, .note = 36, .instrument = 1}};
    return test::buildFnk(spec);
}

Bytes stimFixture() {
    test::StimSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    // The empty middle slot makes the loader find the third sample's data behind a slot that has
    // none; cell instrument 3 then plays it.
    spec.samples = {{.data = wave(), .loopStartWords = 4, .loopLengthWords = 24}, {.data = {}}, {.data = Bytes(20, 0x30)}};
    spec.cells = {{.row = 0, .channel = 0, .note = 14, .instrument = 1, .command = 0xA, .param = 0x02},
                  {.pattern = 1, .row = 3, .channel = 2, .note = 26, .instrument = 3, .command = 0x4, .param = 0x37}};
    return test::buildStim(spec);
}

// The Startrekker row leaves out ld::Damaged, so a mutant refused with that code fails there but
// passes in the other two rows.
INSTANTIATE_TEST_SUITE_P(
    Formats, AmigaTrackerDamage,
    ::testing::Values(DamageCase{"Startrekker", loadStartrekker, startrekkerFixture, {ld::Loaded, ld::NotThisFormat}},
                      DamageCase{"Funktracker", loadFnk, fnkFixture, {ld::Loaded, ld::NotThisFormat, ld::Damaged}},
                      DamageCase{"Slamtilt", loadStim, stimFixture, {ld::Loaded, ld::NotThisFormat, ld::Damaged}}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv
