// Damaged STM, STX, MTM, 669, FAR and ULT files: every mutant of a fixture
// that uses each part of its format loads or is refused with the format's
// codes, stays within bounds, and some of them play.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/flags.h"
#include "support/single_loader_run.h"
#include "support/damage_sweep.h"
#include "support/mutations.h"
#include "support/pc_module_builders.h"
#include "support/player_harness.h"

namespace trv {
namespace {

using test::Bytes;

// Runs a damage sweep over six module loaders. Each DamageCase pairs a loader with a function that
// builds its fixture and with the result codes its mutants may give, and the one parameterised
// test hands all three to expectMutantsLoadOrAreRefused. The fixtures mix looped and plain
// samples, two ordered patterns and cells with commands, so that mutations can reach many kinds of
// data. Covering another loader takes a fixture and an entry in the list at the end.
struct DamageCase {
    std::string name;
    LoaderFn loader;
    std::function<Bytes()> build;
    std::vector<int> accepted;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in its messages; without
// it a case would print as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class PcSmallDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PcSmallDamage, MutantsLoadOrAreRefused) {
    const DamageCase& c = GetParam();
    test::expectMutantsLoadOrAreRefused(c.loader, c.build(), {.accepted = c.accepted});
}

Bytes wave() { return test::squareWave(16, 4); }

Bytes stmFixture() {
    test::StmSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = wave()}};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 40, .command = 10, .param = 0x37},
                  {.pattern = 1, .row = 3, .channel = 2, .note = 0x42, .instrument = 2, .command = 8, .param = 0x44}};
    return test::buildStm(spec);
}

Bytes stxFixture() {
    test::StxSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = wave()}};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 40, .command = 10, .param = 0x37},
                  {.pattern = 1, .row = 3, .channel = 2, .note = 0xFE, .command = 4, .param = 0x0F}};
    return test::buildStx(spec);
}

Bytes mtmFixture() {
    test::MtmSpec spec;
    spec.orders = {0, 1};
    // The second pattern names the stored tracks out of order and uses 0 for the empty track, so
    // both kinds of track reference are in the file.
    spec.patterns = {{1, 2, 3, 4}, {4, 0, 2, 1}};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = wave()}};
    // The note sits in the top six bits of b0, so 40 << 2 leaves the instrument bits there at 0,
    // and b1 = 0x24 then means instrument 2 with command 4.
    spec.cells = {{.track = 1, .row = 0, .b0 = 36 << 2, .b1 = 0x10, .b2 = 0}, {.track = 2, .row = 5, .b0 = 40 << 2, .b1 = 0x24, .b2 = 0x22}};
    return test::buildMtm(spec);
}

Bytes fixture669() {
    test::Spec669 spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.speeds = {3, 5};
    spec.breakRows = {20, 63};
    spec.samples = {{.fileName = "loop", .data = wave(), .loopStart = 0, .loopEnd = 64}, {.fileName = "plain", .data = wave()}};
    spec.cells = {{.row = 0, .channel = 0, .b0 = 36 << 2, .b1 = 0x0A, .b2 = 0x42}, {.pattern = 1, .row = 2, .channel = 5, .b0 = 0x91, .b1 = 0x15, .b2 = 0x21}};
    return test::build669(spec);
}

Bytes farFixture() {
    test::FarSpec spec;
    spec.orders = {0, 2};
    // Pattern 1 has no rows and is not in the order list, and sample slot 1 is left out below, so
    // there is a gap between used entries in both tables.
    spec.patternRows = {8, 0, 4};
    spec.samples = {{.slot = 0, .name = "loop", .data = wave(), .loopEnd = 64, .loop = true}, {.slot = 2, .name = "plain", .data = wave()}};
    spec.cells = {{.row = 0, .channel = 0, .note = 25, .instrument = 0, .volume = 0xF8, .effect = 0x53},
                  {.pattern = 2, .row = 1, .channel = 9, .note = 30, .instrument = 2, .effect = 0x62}};
    return test::buildFar(spec);
}

Bytes ultFixture() {
    test::UltSpec spec;
    spec.orders = {0, 1};
    spec.patterns = 2;
    spec.pans = {1, 14, 7, 3};
    spec.samples = {{.name = "loop", .data = wave(), .loopStart = 8, .loopEnd = 30, .flags = 12}, {.name = "plain", .data = wave()}};
    // One channel's events form a sequence instead of cells addressed by row; the middle entry
    // holds nothing but a repeat count of 5.
    spec.channelEvents = {{{.note = 37, .sample = 1, .effects = 0x3C, .param2 = 40, .param1 = 8}, {.repeat = 5}, {.note = 40, .sample = 2, .effects = 0xB9, .param2 = 1, .param1 = 7}}};
    return test::buildUlt(spec);
}

// Stm, Composer669 and Far do not accept Damaged, so a mutant that returns it fails their test.
// The generator makes each case name a test suffix, so names must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PcSmallDamage,
    ::testing::Values(DamageCase{"Stm", loadStm, stmFixture, {ld::Loaded, ld::NotThisFormat}},
                      DamageCase{"Stx", loadStx, stxFixture, {ld::Loaded, ld::NotThisFormat, ld::Damaged}},
                      DamageCase{"Mtm", loadMtm, mtmFixture, {ld::Loaded, ld::NotThisFormat, ld::Damaged}},
                      DamageCase{"Composer669", load669, fixture669, {ld::Loaded, ld::NotThisFormat}},
                      DamageCase{"Far", loadFar, farFixture, {ld::Loaded, ld::NotThisFormat}},
                      DamageCase{"Ult", loadUlt, ultFixture, {ld::Loaded, ld::NotThisFormat, ld::Damaged}}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv
