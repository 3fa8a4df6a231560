#pragma once
// The driver layer: the registry of output drivers, the selected driver's
// operation table, the patch table, the channel mute table, the voices and
// the software mixer. Everything the player and the load sequence ask of
// the output side goes through one DriverLayer object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mixer/channel_requests.h"
#include "mixer/driver.h"
#include "mixer/patch.h"
#include "mixer/result_codes.h"
#include "model/module.h"
#include "model/options.h"

namespace trv {

class Mixer;
class VoiceLayer;
class FmSynth;

using EventCallback = std::function<void(int)>;

class DriverLayer {
public:
    DriverLayer();
    ~DriverLayer();
    DriverLayer(const DriverLayer&) = delete;
    DriverLayer& operator=(const DriverLayer&) = delete;

    // --- registry -------------------------------------------------------
    void registerDriver(std::unique_ptr<DriverDescriptor> driver);
    const DriverDescriptor* firstDriver() const;
    const std::vector<std::unique_ptr<DriverDescriptor>>& drivers() const { return registry_; }

    int allocateMuteTable(int channels);
    int openDriver(Options* options);
    void closeDriver();
    // Lets the selected driver play what it still holds (the run ended by
    // itself); closeDriver alone discards it.
    void drainOutput();
    void setChannelMute(int channel, int value);
    bool channelMuted(int slot) const;
    void setEventCallback(EventCallback cb) { callback_ = std::move(cb); }
    const EventCallback& eventCallback() const { return callback_; }
    Options* options() const { return options_; }
    DriverDescriptor* selected() const { return selected_; }
    // True once the selected driver's output has failed for good.
    bool outputFailed() const { return selected_ && !selected_->writeFailure.empty(); }

    // --- wrappers used by the sequencer ----------------------------------
    void sendEvent(int word);
    int pollEvent();
    void mixAndWrite();
    void stopOutput();
    void resumeOutput();
    // Renders one tick as mixAndWrite does and throws it away: a seek
    // plays the song up to its target with every voice in step, unheard.
    void mixAndDiscard();
    void discardOutput();
    double advanceTime(double t);
    void clearPatchMemory();

    // --- patch store ----------------------------------------------------
    int storePatch(std::unique_ptr<Patch> patch);   // nullptr releases every patch
    int uploadPatches();
    // Resamples a patch by ratio (16.16); returns the ratio applied, 0x10000
    // when nothing was done, 0 for an FM patch. May replace the patch.
    int crunchPatch(std::unique_ptr<Patch>& patch, int ratio);
    const Patch* patch(int number) const;
    int patchCount() const;

    // --- voices (channel numbers relative to Options::voiceBase) ---------
    int openVoices(int trackCount);
    void closeVoices();
    void resetVoices();
    int startNote(const NoteStart& start);
    void resetChannel(int channel);
    void setChannelVolume(int channel, int volume);
    void setChannelPan(int channel, int pan);
    void setChannelPitch(int channel, int bend);
    void setChannelEffect(int channel, VoiceEffect type, int value);
    void setChannelPosition(int channel, int position);
    void restartVoice(int channel);
    // A looped note plays out past its loop to the sample's end.
    void releaseSampleLoop(int channel);
    void setChannelPatch(int channel, int patch);
    void setNewNoteAction(int channel, int action);
    void pastNoteAction(int channel, int action);
    // kNoVoiceState, kModuleChannelState, or a virtual channel's new-note action.
    int voiceState(int channel) const;

    // --- software mixer -------------------------------------------------
    // The player keeps the mixer's tempo current; the tick length follows it.
    void setTempo(int bpm);
    void setTickLength(TickLength length);
    Mixer* mixer() { return mixer_.get(); }
    VoiceLayer* voices() { return voices_.get(); }
    FmSynth* fm() { return fm_.get(); }
    // Puts another synthesiser in place (before the driver is opened).
    void setFmSynth(std::unique_ptr<FmSynth> fm);

    // Called by a software-mixed driver: Open starts the mixer (0 or -10),
    // Close stops it, WriteBuffer takes each converted tick.
    int openMixer(Options& options);
    void closeMixer();
    const std::uint8_t* takeOutput();
    // Clear while the software mixer renders the voices.
    bool driverMixes() const;
    int maxVoices() const;

    // The software mixer's event-word slots: Echo stores the word and hands
    // it to the event callback at once; PollEcho answers the last one.
    void echo(int word);
    int lastEvent() const { return lastEvent_; }

    // The selected driver's operation table, with empty operations in
    // place of missing ones.
    int driverGrantVoices(int requested);
    void driverSetVolume(int voice, int volume);
    void driverSetPan(int voice, int pan);
    void driverSetEffect(int voice, VoiceEffect type, int value);
    void driverBindPatch(int voice, int patch);
    void driverSetNote(int voice, int note);
    void driverSetPitchBend(int voice, int bend);
    void driverSetVoicePosition(int voice, int position);
    void driverResetVoices();
    int driverUploadPatch(Patch* patch);

private:
    std::vector<std::unique_ptr<DriverDescriptor>> registry_;
    DriverDescriptor* selected_ = nullptr;
    Options* options_ = nullptr;
    EventCallback callback_;
    std::vector<std::unique_ptr<Patch>> patches_;   // kMaxPatches entries once open
    std::vector<bool> muted_;
    int lastEvent_ = 0;
    double time_ = 0.0;
    // In this order: the mixer renders the voices and the FM synthesiser.
    std::unique_ptr<FmSynth> fm_;
    std::unique_ptr<VoiceLayer> voices_;
    std::unique_ptr<Mixer> mixer_;
};

}  // namespace trv
