#pragma once
// The software mixer: renders the voices into a 32-bit mix buffer one tick
// at a time, smooths volume changes and note ends with a release ramp, and
// converts each tick into the output format in a ring of output buffers.

#include <cstdint>
#include <span>
#include <vector>

#include "model/options.h"

namespace trv {

class FmSynth;
class VoiceLayer;
struct Voice;

class Mixer {
public:
    // Room of the mix buffer in values; longer ticks grow it.
    static constexpr int kMixValues = 9696;
    // Ticks longer than this are cut short (a tempo near 0 would otherwise
    // ask for an unbounded buffer).
    static constexpr int kMaxTickFrames = 1 << 20;
    // The most samples a voice advances per output frame (16.16); keeps the
    // position arithmetic inside 32 bits for absurd rates.
    static constexpr std::int64_t kMaxStep = 0x7FFF0000;
    static constexpr int kMaxBuffers = 64;
    // Voices the software mixer grants a driver that mixes through it.
    static constexpr int kMaxVoices = 64;

    // Renders the voices of `voices`; the FM voices through `fm` (may be null).
    Mixer(VoiceLayer& voices, FmSynth* fm) : voices_(voices), fm_(fm) {}
    // The chip that renders FM voices (none: FM voices stay silent).
    void setFmSynth(FmSynth* fm) { fm_ = fm; }

    // Starts the mixer for a software-mixed driver with the options it was
    // opened with (0 or drv::OutOfMemory); close stops it.
    int open(Options& options);
    void close();
    // Open: the mixer renders the voices. Closed: the driver mixes by itself.
    bool isOpen() const { return open_; }
    // The voices a driver may ask for: kMaxVoices once the mixer has been opened.
    int maxVoices() const { return maxVoices_; }
    // Output channels, sample size and tick length for the voices just opened.
    void setup();
    // Mixes every active voice into the tick; returns the tick's byte count.
    int renderTick();
    // Converts the rendered tick into the next ring buffer and starts the next tick.
    const std::uint8_t* takeOutput();
    // Takes away from a voice's last level what a change of volume and pan
    // removes, as a ramp: collected for the next tick, or applied at once
    // over `frames` frames of `buffer`.
    void rampVoiceChange(Voice& voice, int newVolume, int newPan, std::int32_t* buffer, int frames);

    void setTempo(int bpm);
    int tempo() const { return tempo_; }
    int tickLength() const { return tickLength_; }
    int outputChannels() const { return channels_; }
    int bytesPerSample() const { return bytes_; }
    std::span<std::int32_t> mixBuffer() { return mix_; }
    int rampLeft() const { return rampLeft_; }
    int rampRight() const { return rampRight_; }

private:
    void computeTickLength();
    void applyRamp(std::int32_t* buffer, int frames, int left, int right) const;
    void mixVoice(int index, Voice& voice, int a, int b);

    VoiceLayer& voices_;
    FmSynth* fm_;
    Options* options_ = nullptr;   // bound while open
    int maxVoices_ = 0;
    std::vector<std::int32_t> mix_;
    std::vector<std::vector<std::uint8_t>> ring_;
    int current_ = 0;
    int channels_ = 2;
    int bytes_ = 2;
    int tickLength_ = 0;
    int tempo_ = 125;
    std::int32_t rampLeft_ = 0;
    std::int32_t rampRight_ = 0;
    bool open_ = false;
};

}  // namespace trv
