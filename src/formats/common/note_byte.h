#pragma once
// Notes as the loaders find them stored.

#include <cstdint>

namespace trv {

// A stored note that lands outside 1..96 would read as key off, cut or
// fade (or wrap in the byte): it is no note.
std::uint8_t noteInRange(int note);

}  // namespace trv
