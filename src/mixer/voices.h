#pragma once
// Channel slots and voices: maps every channel slot of the player to at
// most one voice, allocates and steals voices, moves released notes to
// virtual slots (new-note actions), and forwards channel requests to the
// voice record and to the selected driver.

#include <cstdint>
#include <span>
#include <vector>

#include "mixer/channel_requests.h"

namespace trv {

class DriverLayer;
struct Patch;

// Voice::flags bits, read by the mixing loops.
namespace mixflag {
inline constexpr int Interpolate = 0x1;
inline constexpr int Bits16 = 0x2;
inline constexpr int Stereo = 0x4;
inline constexpr int Filter = 0x8;
inline constexpr int Backwards = 0x10;
inline constexpr int Sampled = 0x20;   // never 0 for a sampled voice
inline constexpr int Fm = 0x40;
}  // namespace mixflag

struct Voice {
    int channel = -1;        // slot the voice plays for; -1 = free
    int root = -1;           // slot that started the note
    int age = 0;
    int note = 0;
    int pan = 0;             // -128..127
    int volume = 0;          // 0..64
    int period = 0;          // mixer period
    std::uint32_t frequencyNumerator = 0;
    int fraction = 0;        // 16-bit fraction of the position
    int position = 0;        // in samples
    int flags = 0;           // mixflag bits
    int flipMask = 0;        // XORed into flags at the end position
    int instrument = 0;
    int sample = 0;          // patch number
    int end = 0;             // end position in samples
    int baseRateFactor = 0;
    int action = 0;          // nna
    int lastRight = 0;       // what the voice added to the last frame mixed
    int lastLeft = 0;
    // The filter's last two outputs, at the 16-bit level with kFilterHistoryBits fraction bits.
    int filterY1 = 0;
    int filterY2 = 0;
    int c0 = 1 << kFilterCoefficientBits, c1 = 0, c2 = 0;   // filter coefficients
    int cutoff = kFilterOpen;
    int resonance = 0;
    // The note was told to leave its sample's loop: it plays on to the end
    // of the sample and stops there. A new note loops again.
    bool loopReleased = false;

    bool isFree() const { return channel < 0; }
};

class VoiceLayer {
public:
    explicit VoiceLayer(DriverLayer& layer) : layer_(layer) {}

    int open(int trackCount);
    void close();
    void reset();
    bool isOpen() const { return open_; }

    int startNote(const NoteStart& start);
    void resetChannel(int channel);
    void setVolume(int channel, int volume);
    void setPan(int channel, int pan);
    void setPitch(int channel, int bend);
    void setEffect(int channel, VoiceEffect type, int value);
    void setPosition(int channel, int position);
    void restart(int channel);
    void releaseLoop(int channel);
    void setPatch(int channel, int patch);
    void setNewNoteAction(int channel, int action);
    void pastNoteAction(int channel, int action);
    int state(int channel) const;

    // The voice mapped to a player channel, or -1.
    int voiceOf(int channel) const;
    std::span<Voice> voices() { return voices_; }
    std::span<const Voice> voices() const { return voices_; }
    int trackSlots() const { return trackSlots_; }
    int totalSlots() const { return totalSlots_; }

    // Frees a voice; tellDriver first gives the driver volume 0 (the mixer
    // itself ends voices at their sample end without it).
    void release(int voice, bool tellDriver);
    // Places a voice at a sample position; beyond the end it is released.
    void placeVoice(int voice, int position, int fraction);
    // The patch a voice plays, or nullptr.
    const Patch* patchOf(const Voice& v) const;

private:
    int slotOf(int channel) const;
    int allocate(int slot);
    void bindPatch(int voice, int patch, bool silenceFirst);
    // Where a pass through the patch turns or stops: the loop end, or the
    // sample's end for a one-shot or a released loop.
    static int endOf(const Voice& v, const Patch& patch);
    void setNote(int voice, int note);
    void clearTables();

    DriverLayer& layer_;
    std::vector<Voice> voices_;
    std::vector<int> map_;        // slot -> voice, -1 = none
    std::vector<int> counts_;     // voices rooted at each slot
    int trackSlots_ = 0;
    int totalSlots_ = 0;
    int perSlot_ = 1;
    int counter_ = 0;
    bool open_ = false;
};

}  // namespace trv
