#pragma once
// Scream Tracker 3 event translation, shared by the loader and its tests.

#include <cstdint>

#include "formats/common/tracker_commands.h"

namespace trv::s3m {

// Stored note byte (octave << 4 | semitone, 0xFF none, 0xFE key off) to an Event note.
std::uint8_t convertNote(std::uint8_t stored);

// Letter commands as Scream Tracker 3 reads them.
class CommandTranslator : public LetterCommands {
public:
    CommandTranslator() : LetterCommands(LetterDialect::ScreamTracker3) {}
};

}  // namespace trv::s3m
