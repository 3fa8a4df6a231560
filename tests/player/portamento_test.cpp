// A note given with a tone portamento becomes the portamento's target and
// does not restart the sample, whichever column carries the portamento and
// whether a volume slide comes with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/effects.h"
#include "model/flags.h"
#include "support/module_builder.h"
#include "support/player_harness.h"
#include "support/test_names.h"

namespace trv {
namespace {

using test::ev;
using test::ModuleBuilder;
using test::PlayerHarness;

constexpr int C4 = 49;   // key 48
constexpr int D4 = 51;   // two semitones up: 32 linear periods

struct PortaCase {
    std::string name;
    Event slideRow;                  // row 2, after C4 (row 0) and the portamento speed 4 (row 1)
    std::vector<int> pitchWords;     // row 2, 1/100 semitone from C4
    int volumeWordAtTick5;
};
void PrintTo(const PortaCase& c, std::ostream* os) { *os << c.name; }

class TonePortamento : public ::testing::TestWithParam<PortaCase> {};

TEST_P(TonePortamento, NoteBecomesTheTarget) {
    const PortaCase& c = GetParam();
    ModuleBuilder b(2, 1, 4);
    b.header().flags |= hdr::LinearPeriods;
    b.addInstrument(64);
    b.at(0, 0, 0) = ev(C4, 1, 33);
    b.at(0, 1, 0) = ev(0, 0, 0, fx::TonePorta, 4);   // sets the speed; C4 is already the target
    b.at(0, 2, 0) = c.slideRow;
    PlayerHarness h(b.build(), flags::DynamicPan);
    ASSERT_EQ(h.play(), 0);
    const auto row = h.row(0, 2);
    ASSERT_EQ(row.size(), 6u);
    std::vector<int> pitch;
    for (const auto* t : row) {
        const auto& ch = t->channels.at(0);
        pitch.push_back(ch.hasPitch ? ch.pitch : test::kNoPitchWord);
        // The note's key stays the one that plays (no new note of D4).
        EXPECT_EQ(ch.key, 48) << "tick " << t->tick;
    }
    EXPECT_EQ(pitch, c.pitchWords);
    EXPECT_EQ(row.back()->channels.at(0).volume, c.volumeWordAtTick5);
    // The voice plays on: its position never went back to the start.
    int last = h.row(0, 1).back()->channels.at(0).voicePosition;
    for (const auto* t : row) {
        EXPECT_GT(t->channels.at(0).voicePosition, last) << "tick " << t->tick;
        last = t->channels.at(0).voicePosition;
    }
}

// Four linear periods a tick: 25 cents; the volume slides between ticks,
// so tick 5 plays the fifth step.
const std::vector<int> kSlide{0, 25, 50, 75, 100, 125};

INSTANTIATE_TEST_SUITE_P(
    Table, TonePortamento,
    ::testing::Values(
        PortaCase{"EffectColumn", ev(D4, 0, 0, fx::TonePorta, 0), kSlide, 32},
        // MOD/XM 5xy, S3M/IT Lxy.
        PortaCase{"WithVolumeSlide", ev(D4, 0, 0, fx::TonePortaVolSlide, 0x01), kSlide, 27},
        // The XM and IT volume-column portamentos.
        PortaCase{"VolumeColumn", ev(D4, 0, 0, 0, 0, fx::TonePorta, 0), kSlide, 32},
        PortaCase{"VolumeColumnWithVolumeSlide", ev(D4, 0, 0, fx::VolumeSlide, 0x01, fx::TonePorta, 0), kSlide, 27}),
    test::NameField{});

}  // namespace
}  // namespace trv
