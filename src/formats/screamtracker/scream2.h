#pragma once
// What Scream Tracker 2 modules (STM) and their STMIK conversions (STX)
// share beyond the commands: the tag they open with, the instrument record
// as both carry it, and the playback rules.

#include <cstdint>
#include <string>

#include "base/reader.h"
#include "model/flags.h"
#include "model/module.h"

namespace trv::scream2 {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;

// The tag after the 20-byte song name: "!Scream!" or "BMOD2STM".
std::string readTag(Reader& file);
bool knownTag(const std::string& tag);

// One instrument record as either layout stores it (STM in 16 bits, STX in
// 32).
struct InstrumentRecord {
    std::string name;             // 12 bytes in STM, 28 in STX (12 kept)
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;    // 0xFFFF: no loop
    int volume = 0;
    int middleCRate = 0;          // 16 bits
    std::uint32_t dataParagraph = 0;   // where the sample data starts, in 16-byte units; 0: not given
};

// Moves to instrument i's sample data: where its record points, when that
// lies inside the file, else on from the previous sample. The trackers
// start every sample on a 16-byte boundary, so the data does not simply
// follow the previous sample's last byte.
void seekSampleData(Reader& file, const InstrumentRecord& r);

// Instrument and sample i from their record: one sample each, its middle-C
// rate retuned from Scream Tracker 2's 8448 Hz to 8363 Hz.
void applyInstrument(Module& module, int i, const InstrumentRecord& r);

// Scream Tracker 2 also holds the last arpeggio note after the J rows end,
// in the STMIK conversions too.
inline constexpr int kPlaybackFlags = flags::PortaSwitchesInstrument | flags::SlidesOnFirstTick |
                                      flags::KeepChannelOnMissingInstrument | flags::IgnoreMissingInstrument |
                                      flags::LoopStartAfterLoop | flags::ArpeggioHoldsPitch;

}  // namespace trv::scream2
