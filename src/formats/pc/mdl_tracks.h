#pragma once
// Digitrakker tracks: a small byte code of skip, repeat, copy and data
// operations that fills a column of Events, with the format's two effect
// columns translated to internal codes.

#include <cstdint>
#include <span>

#include "model/module.h"

namespace trv::mdl {

inline constexpr int kMaxTrackRows = 256;

// Runs one track's code. The Track gets 64, 128 or 256 rows, the first of
// them that holds every row the code reached; code that reaches past row
// 255 is cut there.
Track decodeTrack(std::span<const std::uint8_t> code);

// Translates an Event's two stored effect columns in place.
void translateEffects(Event& e);

}  // namespace trv::mdl
