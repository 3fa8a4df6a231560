#pragma once
// Impulse Tracker event translation, shared by the loader and its tests.

#include <cstdint>

#include "formats/common/tracker_commands.h"
#include "base/reader.h"
#include "model/module.h"

namespace trv::it {

// Stored note byte to an Event note (0xFF key off, 0xFE cut, 0xFD fade).
std::uint8_t convertNote(std::uint8_t stored);

// Applies a volume-column byte to an Event: a volume or a second effect.
void applyVolumeColumn(Event& event, std::uint8_t value);

// Letter commands as Impulse Tracker reads them.
class CommandTranslator : public LetterCommands {
public:
    CommandTranslator() : LetterCommands(LetterDialect::ImpulseTracker) {}
};

}  // namespace trv::it

namespace trv::it {

// Values of an instrument record that only the load report shows.
struct InstrumentExtras {
    int defaultPan = 0;      // as stored
    int randomVolume = 0;
};

// Reads an instrument record (old format before compatibility version
// 0x200) at the reader's position into ins: name, fadeout, envelopes, key
// map and one SubInstrument per distinct sample it maps. Sample numbers
// beyond sampleCount map to nothing.
InstrumentExtras readInstrument(Reader& file, Instrument& ins, bool oldFormat, int sampleCount);

}  // namespace trv::it
