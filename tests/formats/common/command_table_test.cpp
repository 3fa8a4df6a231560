/*
 * Checks how stored effect numbers and parameters become the player's commands, from the single
 * rule up to a whole event. A row names an effect and a rule for its parameter, a table picks the
 * row by the stored number, and the extended table picks it by the parameter's high nibble. The
 * Protracker cases then cover the complete translation and the four-byte cell that feeds it. An
 * empty Command is the common answer for anything that has no effect.
 */
#include "formats/common/command_table.h"

#include <gtest/gtest.h>

#include <array>

#include "formats/common/protracker_commands.h"
#include "model/effects.h"

namespace trv {
namespace {

TEST(CommandTable, EachRuleMakesItsParameter) {
    struct Case {
        CommandRow row;
        std::uint8_t stored;
        Command expected;
    };
    const Case cases[] = {
        {cmd::asIs(fx::PortaUp), 0x9C, {fx::PortaUp, 0x9C}},
        {cmd::doubled(fx::TonePorta), 0x0F, {fx::TonePorta, 0x1E}},
        {cmd::doubled(fx::TonePorta), 0x90, {fx::TonePorta, 0x20}},   // wraps in the byte
        {cmd::nibblesSwapped(fx::SetNotePan), 0x0B, {fx::SetNotePan, 0xB0}},
        {cmd::nibblesSwapped(fx::Vibrato), 0x12, {fx::Vibrato, 0x21}},
        {cmd::subCommand(fx::Extended, 0xA), 0x07, {fx::Extended, 0xA7}},
        {cmd::subCommand(fx::Extended, 0xA), 0xF7, {fx::Extended, 0xA7}},   // only the low nibble
        {cmd::fixed(fx::SetVolume, 0), 0x33, {fx::SetVolume, 0x00}},
        {cmd::fixed(fx::Extended, 0x53), 0x00, {fx::Extended, 0x53}},
        {cmd::dropped(), 0x44, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(applyRow(c.row, c.stored), c.expected) << int(c.row.effect);
}

TEST(CommandTable, NumbersPastTheTableAreNoEffect) {
    // Two rows make 0 and 1 the valid numbers, so 2 is the first one past the table. The
    // static_assert also requires that the lookup can run at compile time.
    constexpr CommandTable<2> table{{cmd::asIs(fx::PortaUp), cmd::asIs(fx::PortaDown)}};
    static_assert(translateCommand(table, 1, 5) == Command{fx::PortaDown, 5});
    EXPECT_EQ(translateCommand(table, 2, 5), Command{});
    // The largest unsigned value would slip through a bounds check that converts it to a signed
    // number, where it turns into -1.
    EXPECT_EQ(translateCommand(table, 0xFFFFFFFFu, 5), Command{});
}

TEST(CommandTable, ExtendedRowIsChosenByTheHighNibble) {
    // High nibble 8 selects the pan row, which moves the low nibble up: 0x8C becomes pan 0xC0. The
    // other two parameters come out unchanged as extended commands.
    EXPECT_EQ(translateExtended(kExtendedWithPan, 0x8C), (Command{fx::SetNotePan, 0xC0}));
    EXPECT_EQ(translateExtended(kExtendedWithPan, 0xEF), (Command{fx::Extended, 0xEF}));
    EXPECT_EQ(translateExtended(kExtendedWithPan, 0x03), (Command{fx::Extended, 0x03}));
}

// Every Protracker command passes through with its parameter, except that
// a slide without parameter stops.
TEST(ProtrackerCommands, StoredToEffect) {
    struct Case {
        unsigned stored;
        std::uint8_t param;
        Command expected;
    };
    // Without a parameter, 1, 2 and A become arpeggio 0, which is no effect, while 5 and 6 lose
    // just their slide half and go on as tone portamento and vibrato. Commands 3, 4, C and F keep
    // a zero parameter.
    const Case cases[] = {
        {0x0, 0x37, {fx::Arpeggio, 0x37}},
        {0x1, 0x05, {fx::PortaUp, 0x05}},
        {0x1, 0x00, {fx::Arpeggio, 0x00}},
        {0x2, 0x00, {fx::Arpeggio, 0x00}},
        {0x3, 0x00, {fx::TonePorta, 0x00}},
        {0x4, 0x00, {fx::Vibrato, 0x00}},
        {0x5, 0x10, {fx::TonePortaVolSlide, 0x10}},
        {0x5, 0x00, {fx::TonePorta, 0x00}},
        {0x6, 0x01, {fx::VibratoVolSlide, 0x01}},
        {0x6, 0x00, {fx::Vibrato, 0x00}},
        {0x7, 0x44, {fx::Tremolo, 0x44}},
        {0x8, 0x80, {fx::SetNotePan, 0x80}},
        {0x9, 0x10, {fx::SampleOffset, 0x10}},
        {0xA, 0x00, {fx::Arpeggio, 0x00}},
        {0xA, 0x0F, {fx::VolumeSlide, 0x0F}},
        {0xB, 0x02, {fx::PositionJump, 0x02}},
        {0xC, 0x00, {fx::SetVolume, 0x00}},
        {0xD, 0x32, {fx::PatternBreak, 0x32}},
        {0xE, 0x85, {fx::Extended, 0x85}},   // Protracker itself has no E8x pan
        {0xF, 0x00, {fx::SpeedTempo, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(protrackerCommand(c.stored, c.param), c.expected) << c.stored;
}

TEST(DecodeProtrackerEvent, SplitsTheFourBytes) {
    struct Case {
        // The instrument number is split: its high nibble is the top of the first byte and its low
        // nibble the top of the third. The 12-bit period lies between them, so 0x13 0x58 0xFC
        // gives period 0x358 (856), instrument 0x1F and effect C.
        std::array<std::uint8_t, 4> bytes;
        // Halving the period raises the note by 12: 856 is note 37 and 428 is note 49. Period 0
        // gives note 0, meaning none.
        Event event;
    };
    const Case cases[] = {
        // period 856 (C-3 in Protracker terms), instrument 0x1F, effect C40
        {{0x13, 0x58, 0xFC, 0x40}, {37, 0x1F, 0, 0x0C, 0x40, 0, 0}},
        // no period, instrument 0x10 from the high nibble alone, arpeggio 037
        {{0x10, 0x00, 0x00, 0x37}, {0, 0x10, 0, 0x00, 0x37, 0, 0}},
        // period 113, instrument 1, volume slide without parameter dropped
        {{0x00, 0x71, 0x1A, 0x00}, {72, 0x01, 0, 0x00, 0x00, 0, 0}},
        // 0x05 without parameter keeps its tone portamento
        {{0x01, 0xAC, 0x05, 0x00}, {49, 0x00, 0, fx::TonePorta, 0x00, 0, 0}},
        // the longest period, 0xFFF
        {{0x0F, 0xFF, 0x0E, 0x85}, {10, 0x00, 0, 0x0E, 0x85, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeProtrackerEvent(c.bytes), c.event);
}

}  // namespace
}  // namespace trv
