#pragma once
// The order in which an OctaMED song of versions 2 and 3 plays its blocks.
// Such a song is a list of sections, each naming one of the module's play
// sequences; a play sequence lists blocks, and some of its entries may
// hold, in place of a block, a command that stops the song or jumps to
// another of its entries. The walk through them is
// laid out as one order list: a jump back becomes the restart position.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/reader.h"
#include "formats/amiga/mmd_records.h"

namespace trv::mmd {

struct SongOrder {
    std::vector<std::uint8_t> orders;
    int restartPosition = 0;
};

// Play-sequence commands.
inline constexpr int kSequenceStop = 1;
inline constexpr int kSequenceJump = 2;   // a 16-bit entry number follows
// Play-sequence entries from here on are not blocks.
inline constexpr int kFirstNonBlockEntry = 0x8000;

// nullopt when a section, play sequence or its entries lie outside the file.
std::optional<SongOrder> readSectionedSong(Reader& file, const SongRecord& song, std::size_t maxOrders);

}  // namespace trv::mmd
