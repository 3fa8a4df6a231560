#pragma once
// The software mixer: renders the voices into a 32-bit mix buffer one tick
// at a time, smooths volume changes and note ends with a release ramp, and
// converts each tick into the output format in a ring of output buffers.

#include <cstdint>
#include <span>
#include <vector>

#include "mixer/voices.h"
#include "model/module.h"
#include "model/options.h"

namespace trv {

class FmSynth;
class VoiceLayer;
struct Patch;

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
    // A change of a voice's volume and pan, before it is made: what the
    // change takes away from the voice's level fades out over the first
    // kFadeMicroseconds of the next tick instead of stopping at once.
    void rampVoiceChange(Voice& voice, int newVolume, int newPan);
    // Frames of that fade (and of the fall of a sample's last value when
    // the sample runs out) at the output rate.
    int fadeFrames() const;

    void setTempo(int bpm);
    // Ticks of a given length instead of the tempo's, until the next setTempo.
    void setTickLength(TickLength length);
    int tempo() const { return tempo_; }
    int tickLength() const { return tickLength_; }
    int outputChannels() const { return channels_; }
    int bytesPerSample() const { return bytes_; }
    std::span<std::int32_t> mixBuffer() { return mix_; }
    // Volume changes waiting to fade out in the next tick.
    int pendingFades() const { return static_cast<int>(tails_.size()); }

    // Short enough to follow a change at once, long enough that the cut
    // has no click; the level falls in steps of kFadeStep frames.
    static constexpr int kFadeMicroseconds = 3000;
    static constexpr int kFadeStep = 4;
    static constexpr std::size_t kMaxTails = 256;

private:
    enum class PassEnd { Going, Ended, Damaged };
    // The part of a voice's signal that a change took away: a copy of the
    // voice as it was, played at the amplitudes that went (negative when
    // the level rose).
    struct Tail {
        Voice voice;
        int a, b;
    };

    void computeTickLength();
    void mixVoice(int index, Voice& voice, int a, int b);
    // Mixes `count` frames of a voice from frame `frame` of the tick at
    // amplitudes a and b, following its loop; says whether it goes on.
    PassEnd mixFrames(Voice& voice, const Patch& patch, int a, int b, int frame, int count);
    void mixTails();
    void renderFm();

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
    TickLength length_;
    std::vector<Tail> tails_;
    bool open_ = false;
};

}  // namespace trv
