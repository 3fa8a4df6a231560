#pragma once
// The FM synthesiser behind the voices: an emulated OPL2 chip whose nine
// channels are handed out to player voices that play AdLib instruments.
// The voices and the software mixer see only this interface.

#include <cstdint>
#include <memory>
#include <span>

#include "synth/opl_chip.h"

namespace trv {

class FmSynth {
public:
    virtual ~FmSynth() = default;
    // Creates the chip for the output rate; true when it exists.
    virtual bool init(int rate) = 0;
    // Silences the chip and frees every FM channel.
    virtual void reset() = 0;
    // Resets and destroys the chip.
    virtual void shutdown() = 0;
    // Loads the 11 register bytes of an FM patch onto the voice's channel (key off).
    virtual void setPatch(int voice, std::span<const std::uint8_t> registers) = 0;
    // Keys the voice's channel on at a note (0 = C-0) bent by 1/100 semitones.
    virtual void setNote(int voice, int note, int bend) = 0;
    // Adds `frames` chip samples into the mix buffer, scaled by the
    // amplitudes of the first FM voice of the tick.
    virtual void render(std::int32_t* mix, int frames, int a, int b, bool stereo) = 0;
};

// The synthesiser the driver layer uses: libadplug's YM3812.
std::unique_ptr<FmSynth> makeFmSynth();
// The same synthesiser over another chip (a recording one in tests).
std::unique_ptr<FmSynth> makeFmSynth(OplChipFactory makeChip);

}  // namespace trv
