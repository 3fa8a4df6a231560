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
    // Sets the loudness (0..64) of the channel the voice holds, through the
    // total levels of its patch; a voice without a channel is not given one.
    virtual void setVolume(int voice, int volume) = 0;
    // Keys the voice's channel off, if it holds one: the note fades by the
    // patch's release rate.
    virtual void keyOff(int voice) = 0;
    // True while some voice holds a channel: the chip then has something
    // to sound, or a note to let ring out.
    virtual bool active() const = 0;
    // Adds `frames` chip samples into the mix buffer (both values of a
    // frame in stereo); every channel's loudness is already in its registers.
    virtual void render(std::int32_t* mix, int frames, bool stereo) = 0;
};

// The synthesiser the driver layer uses: libadplug's YM3812.
std::unique_ptr<FmSynth> makeFmSynth();
// The same synthesiser over another chip (a recording one in tests).
std::unique_ptr<FmSynth> makeFmSynth(OplChipFactory makeChip);

}  // namespace trv
