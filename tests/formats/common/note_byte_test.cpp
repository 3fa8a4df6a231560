/*
 * Checks two steps of note decoding: octaveSemitoneNote turns a packed byte into a note number
 * without limiting it, and noteInRange turns numbers outside the valid notes into None.
 */
#include "formats/common/note_byte.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "model/module.h"

namespace trv {
namespace {

TEST(NoteByte, OctaveInTheHighNibbleSemitoneInTheLow) {
    struct Case {
        std::uint8_t stored;
        int base;
        int note;
    };
    // The note is high nibble times 12, plus low nibble, plus base: 0x75 gives 84 + 5 + 1 = 90.
    const Case cases[] = {
        {0x00, note_base::Octave0, 1},          // C-0
        {0x0B, note_base::Octave0, 12},         // B-0
        {0x10, note_base::Octave0, 13},         // C-1
        {0x75, note_base::Octave0, 90},
        {0x0C, note_base::Octave0, 13},         // a semitone past B runs on into the next octave
        {0xFF, note_base::Octave0, 196},        // nothing bounds it: the format decides
        {0x00, note_base::ScreamTracker2, 25},
        {0x4B, note_base::ScreamTracker2, 84},
    };
    for (const Case& c : cases) EXPECT_EQ(octaveSemitoneNote(c.stored, c.base), c.note) << int{c.stored};
}

TEST(NoteByte, NotesOutsideTheRangeAreNone) {
    struct Case {
        int in;
        std::uint8_t out;
    };
    // 256 + 5 would become a valid 5 if narrowed to a byte before the range check.
    const Case cases[] = {{0, note::None}, {1, 1}, {note::Last, note::Last}, {note::Last + 1, note::None}, {-5, note::None}, {256 + 5, note::None}};
    for (const Case& c : cases) EXPECT_EQ(noteInRange(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace trv
