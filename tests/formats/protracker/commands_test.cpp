// Stored command to internal effect, for the packers that number their
// commands their own way.
#include "formats/protracker/commands.h"

#include <gtest/gtest.h>

#include "model/effects.h"

namespace trv {
namespace {

struct Case {
    unsigned stored;
    std::uint8_t param;
    Command expected;
};

TEST(NoisePackerCommands, StoredToEffect) {
    const Case cases[] = {
        {0x7, 0xFC, {fx::VolumeSlide, 0x04}},         // signed: down by 4
        {0x7, 0x03, {fx::VolumeSlide, 0x30}},         // up by 3
        {0x7, 0x00, {fx::Arpeggio, 0x00}},            // a slide of nothing stops
        {0x5, 0xFE, {fx::TonePortaVolSlide, 0x02}},
        {0x6, 0x02, {fx::VibratoVolSlide, 0x20}},
        {0x5, 0x80, {fx::TonePorta, 0x00}},           // -128 keeps no amount
        {0x8, 0x47, {fx::Arpeggio, 0x47}},            // parameter kept
        {0xA, 0x0F, {fx::VolumeSlide, 0x0F}},         // not signed
        {0xB, 0x06, {fx::PositionJump, 0x05}},        // stored doubled, plus 4
        {0xB, 0xFE, {fx::PositionJump, 0x01}},        // 8-bit sum
        {0xC, 0x20, {fx::SetVolume, 0x20}},
    };
    for (const auto& c : cases) EXPECT_EQ(npCommand(c.stored, c.param), c.expected) << c.stored << "/" << int(c.param);
}

TEST(XannCommands, StoredToEffect) {
    const Case cases[] = {
        {0, 0x12, {}},                                 // nothing
        {1, 0x37, {fx::Arpeggio, 0x37}},
        {5, 0x08, {fx::TonePorta, 0x08}},              // two numbers, one command
        {9, 0x00, {fx::TonePorta, 0x00}},              // no slide memory
        {14, 0x20, {fx::SampleOffset, 0x20}},
        {15, 0x03, {fx::VolumeSlide, 0x30}},           // slide up, amount in the low nibble
        {15, 0x00, {fx::Arpeggio, 0x00}},
        {16, 0x03, {fx::VolumeSlide, 0x03}},
        {21, 0x06, {fx::SpeedTempo, 0x06}},
        {22, 0x12, {}},
        {23, 0xF2, {fx::Extended, 0x12}},              // E1x fine portamento up
        {32, 0x03, {fx::Extended, 0x93}},              // E9x retrigger
        {39, 0x01, {fx::Extended, 0xF1}},
        {40, 0x47, {fx::Arpeggio, 0x47}},              // unused numbers read as arpeggio
        {63, 0x47, {fx::Arpeggio, 0x47}},
    };
    for (const auto& c : cases) EXPECT_EQ(xannCommand(c.stored, c.param), c.expected) << c.stored << "/" << int(c.param);
}

}  // namespace
}  // namespace trv
