#pragma once
// Notes as the loaders find them stored.

#include <cstdint>

namespace trv {

// A stored note that lands outside 1..96 would read as key off, cut or
// fade (or wrap in the byte): it is no note.
std::uint8_t noteInRange(int note);

// The note that octave 0, semitone 0 of a format's note byte stands for.
namespace note_base {
inline constexpr int Octave0 = 1;        // S3M, Imago Orpheus: the lowest note there is
inline constexpr int ScreamTracker2 = 25; // STM, STX: two octaves higher
}  // namespace note_base

// A note byte with the octave in the high nibble and the semitone in the
// low one, counted from base. Semitones 12..15 run on into the next octave
// and nothing bounds the result: each format decides what lies outside.
constexpr int octaveSemitoneNote(std::uint8_t stored, int base) {
    return (stored >> 4) * 12 + (stored & 0x0F) + base;
}

}  // namespace trv
