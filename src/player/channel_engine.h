#pragma once
// Event and effect processing for every channel slot: what happens at the
// start of a row (processEvent, applyEffect) and on every tick
// (updateChannel), through the driver layer's voice operations.

#include <algorithm>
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
    // The tick-0 action of one effect code of an Event.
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
    int maxGlobalVolume() const { return std::max(1, module_.header.maxGlobalVolume); }
    // The channel volume a slot plays at and its commands change: its own,
    // or the one of the channel it shares it with.
    int& channelVolumeOf(int slot);

    // --- row start: note delays, then the steps of playEvent in their order
    void handOverDroppedNote(int key, ChannelState& cs);
    void takeHandOver(ChannelState& cs);
    void startDelayedNote(int channel, ChannelState& cs);
    int playEvent(const Event& event, int channel, bool firstAttempt);
    // What the steps work out from one Event.
    struct EventPlan {
        int note = 0;                 // note field; an instrument alone may replay the last key
        int flags = 0;                // chf bits of the row (bits 0-23)
        int selected = kNone;         // instrument the note plays
        int current = kNone;          // the channel's instrument after the Event
        int key = -1;                 // key to start, -1 for none
        int sample = -1;              // sample to start, -1 for none
        const SubInstrument* sub = nullptr;   // set with key and sample
    };
    void readInstrumentField(const Event& event, int channel, ChannelState& cs, EventPlan& plan);
    void readNoteField(const Event& event, int channel, ChannelState& cs, EventPlan& plan);
    void chooseKeyAndSample(int channel, ChannelState& cs, EventPlan& plan);
    bool startNoteOnVoice(int channel, bool firstAttempt, ChannelState& cs, EventPlan& plan);
    void resetRowState(ChannelState& cs, const EventPlan& plan);
    void swapSampleUnderNote(int channel, const Event& event, ChannelState& cs);
    void takeVolumeField(int volume, ChannelState& cs);
    // (then the two effects: applyEffect)
    void startNewNote(int channel, const EventPlan& plan, ChannelState& cs);
    void applyInstrumentDefaults(ChannelState& cs);

    // --- applyEffect by kind; each answers whether the code was its own --
    bool applySongEffect(int code, int param, ChannelState& cs);
    bool applyPitchEffect(int channel, int eventNote, int code, int param, ChannelState& cs);
    bool applyVolumeEffect(int channel, int code, int param, ChannelState& cs);
    void applyChannelSetting(int channel, int code, int param, ChannelState& cs);
    void applyExtended(int channel, int param, ChannelState& cs);
    void slideAction(int channel, int code, int param, ChannelState& cs);
    void tonePortaTarget(int eventNote, ChannelState& cs);

    // --- every tick: the steps of updateChannel, in their order ----------
    // The envelope values of a tick (the k*EnvelopeOff values for an envelope that is off).
    struct EnvelopeValues {
        int volume = 0;
        int pan = 0;
        int frequency = 0;
    };
    void resumeDueNote(int slot, ChannelState& cs);
    bool slotSoundsThisTick(int slot, int tick, bool isVirtual, ChannelState& cs, int& action);
    // Fadeout and envelopes; false when the note was cut by them.
    bool runEnvelopes(int slot, bool isVirtual, int voiceAction, ChannelState& cs, EnvelopeValues& values);
    void runRetrigger(int slot, ChannelState& cs);
    int tickVolume(const ChannelState& cs, int channelVolume, const Instrument* ins, int volumeEnvelope) const;
    void computeTickPitch(ChannelState& cs, const SubInstrument* first, int pitchEnvelope) const;
    void computePanAndCutoff(ChannelState& cs, int panEnvelope, bool filterEnvelope, int frequencyEnvelope) const;
    void sendChannelWords(int slot, const ChannelState& cs);
    void runTremor(ChannelState& cs, int& finalVol, bool rowStart);
    void stepTremor(ChannelState& cs) const;
    void runKeyOffCountdown(ChannelState& cs);
    void runSlides(ChannelState& cs, int& channelVolume, bool rowStart);
    void clampPeriod(ChannelState& cs) const;
    void slideNote(ChannelState& cs, int semitones) const;
    void runTonePortamento(ChannelState& cs, bool rowStart);
    void slideByHertz(ChannelState& cs, int hertz) const;
    void advanceWaveforms(ChannelState& cs, const SubInstrument* first, int tick);
    void sendToVoice(int slot, ChannelState& cs);

    Module& module_;
    Options& options_;
    DriverLayer& drivers_;
    SongState& song_;
    std::vector<ChannelState> channels_;
    int moduleChannels_ = 0;
};

}  // namespace trv
