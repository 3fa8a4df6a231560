#pragma once
// Event and effect processing for every channel slot: what happens at the
// start of a row (processEvent, applyEffect) and on every tick
// (updateChannel), through the driver layer's voice operations.

#include <vector>

#include "model/module.h"
#include "model/options.h"
#include "player/channel_state.h"
#include "player/song_state.h"

namespace trv {

class DriverLayer;

class ChannelEngine {
public:
    ChannelEngine(Module& module, Options& options, DriverLayer& drivers, SongState& song)
        : module_(module), options_(options), drivers_(drivers), song_(song) {}

    // Sizes the tables: slots channel slots of which moduleChannels carry Events.
    void allocate(int slots, int moduleChannels);
    // Every channel back to its start: no instrument, no key, default pans.
    void initialChannelState();

    // Row start: 0, or drv::NoVoice when no voice was free on a first attempt.
    int processEvent(const Event& event, int channel, bool firstAttempt);
    void applyEffect(int channel, int eventNote, int code, int param, ChannelState& cs);
    // Per tick, for every channel slot.
    void updateChannel(int slot, int tick);

    int slotCount() const { return static_cast<int>(channels_.size()); }
    int moduleChannels() const { return moduleChannels_; }
    const ChannelState& channel(int slot) const { return channels_[static_cast<std::size_t>(slot)]; }
    ChannelState& channel(int slot) { return channels_[static_cast<std::size_t>(slot)]; }


private:
    const Instrument* instrumentAt(int index) const;
    bool validInstrument(int index) const { return instrumentAt(index) != nullptr; }
    // The sub-instrument an instrument plays for a key, or nullptr.
    const SubInstrument* subInstrumentFor(int instrument, int key) const;
    int keyTranspose(int instrument, int key) const;
    const SubInstrument* firstSubInstrument(int instrument) const;
    bool linear() const;
    int playerFlags() const { return options_.flags; }
    bool has(int flag) const { return (options_.flags & flag) != 0; }
    int maxVolume() const { return song_.maxVolume; }

    void applyExtended(int channel, int param, ChannelState& cs);
    void slideAction(int channel, int code, int param, ChannelState& cs);
    void tonePortaTarget(int eventNote, ChannelState& cs);
    void clampPeriod(ChannelState& cs) const;
    // Fadeout and envelopes; false when the note was cut by them.
    bool runEnvelopes(int slot, bool isVirtual, int voiceAction, ChannelState& cs,
                      int& volEnv, int& panEnv, int& freqEnv);
    void sendToVoice(int slot, ChannelState& cs);
    void sendChannelWords(int slot, const ChannelState& cs);

    Module& module_;
    Options& options_;
    DriverLayer& drivers_;
    SongState& song_;
    std::vector<ChannelState> channels_;
    int moduleChannels_ = 0;
};

}  // namespace trv
