#pragma once
// Scream Tracker 3 event translation, shared by the loader and its tests.

#include <cstdint>

#include "formats/pc/tracker_commands.h"

namespace trv::s3m {

// Stored note byte (octave << 4 | semitone, 0xFF none, 0xFE key off) to an Event note.
std::uint8_t convertNote(std::uint8_t stored);

// Translates letter commands (A = 1 .. Z = 26) to internal effect codes,
// remembering arpeggio parameters per channel.
class CommandTranslator {
public:
    Command translate(int channel, std::uint8_t letter, std::uint8_t param);

private:
    ArpeggioMemory<32> arpeggio_;
};

}  // namespace trv::s3m
