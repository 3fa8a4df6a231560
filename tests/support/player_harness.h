#pragma once
// Plays an in-memory Module through the real driver layer and voices into
// a silent software-mixed driver, and records what the player reports:
// the event words of every tick, grouped per tick, the volume each
// channel's voice holds when the tick is mixed, and the mixed output.

#include <cstdint>
#include <functional>
#include <vector>

#include "mixer/driver_layer.h"
#include "model/module.h"
#include "model/options.h"

namespace trv {
class Player;
}

namespace trv::test {

struct ChannelTick {
    int pan = -1;            // event word 7, -1 when not sent
    int key = -1;            // event word 4
    int instrument = -1;
    int volume = -1;         // event word 3, in volume units
    int pitch = 0;           // event word 8, 1/100 semitone
    bool hasPitch = false;
    int voiceVolume = -1;    // the voice's volume 0..64, -1 without a voice
    int voicePeriod = 0;     // the voice's mixer period
    int voicePosition = 0;   // the voice's sample position after the tick
    int voiceSample = -1;    // the patch the voice plays
    int voiceCutoff = -1;    // the voice's filter cutoff
    int voiceC0 = 0;
};

struct TickRecord {
    int speed = 0, tempo = 0;          // word 2 of the row
    int globalVolume = 0;              // word 9 of the row
    int pattern = 0, order = 0;        // word 5
    int lastRow = 0, row = 0;          // word 6
    int tick = 0;                      // tick within the row (0 = row start)
    std::vector<ChannelTick> channels;
    std::vector<int> virtualVolumes;   // voices on virtual slots, by slot
};

// What a tick table follows on one channel.
enum class Probe { VoiceVolume, PanWord, PitchWord, VoiceCutoff };
constexpr int kNoPitchWord = -9999;   // PitchWord on a tick that sent none

class PlayerHarness {
public:
    // Sample instruments play patch `sample`; every sample of the module
    // gets a looped patch so notes never run out. Its 8-bit data repeats
    // `wave` (a constant 0x40 when empty). A nonzero `oneShotBytes` makes
    // every patch a sample of that many bytes without loop instead.
    explicit PlayerHarness(Module module, int playerFlags = 0x80, std::vector<std::uint8_t> wave = {},
                           int oneShotBytes = 0);
    ~PlayerHarness();

    Options options;
    DriverLayer drivers;
    Module module;
    std::vector<TickRecord> ticks;
    std::vector<int> words;            // every word in order
    std::vector<std::uint8_t> output;  // every tick's PCM as the driver got it
    bool ended = false;                // word 1 was sent

    // Scans and plays the module; returns playLoop's result.
    int play();
    // Called with every word while playing (may steer the player).
    std::function<void(Player&, int)> onWord;
    Player* player = nullptr;
    // One channel's probe over the first `count` ticks of the song.
    std::vector<int> trace(Probe probe, std::size_t count, int channel = 0) const;
    // Ticks of one row of an order (row start first).
    std::vector<const TickRecord*> row(int order, int row) const;

    // Called by the recording driver.
    void endTick();
    void word(int w);

private:
    TickRecord current_;
    bool rowSeen_ = false;
    int tickInRow_ = 0;
    int lastChannel_ = 0;
};

}  // namespace trv::test
