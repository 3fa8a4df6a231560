/*
 * Joins the output driver, the software mixer and the voice layer behind one object, which passes
 * most calls straight on to one of the three. Drivers are registered first; openDriver then
 * selects one and sets up the patch table and the FM synth, and closeDriver undoes the selection.
 * Between the two, a tick goes from the mixer to the driver's WriteBuffer, while event words go
 * through the driver or directly to the callback. Driver operations are optional: without a
 * selected driver, or with a null table entry, a call does nothing or returns a fallback value.
 */
#include "mixer/driver_layer.h"

#include <cstdio>
#include <new>

#include "mixer/mixer.h"
#include "mixer/voices.h"
#include "synth/fm.h"

namespace trv {

// The mixer receives the voice layer and a raw pointer to the synth, so fm_ and voices_ must be
// declared before mixer_ in the class: members are built in declaration order, not in the order of
// this list.
DriverLayer::DriverLayer()
    : fm_(makeFmSynth()),
      voices_(std::make_unique<VoiceLayer>(*this)),
      mixer_(std::make_unique<Mixer>(*voices_, fm_.get())) {}

DriverLayer::~DriverLayer() = default;

void DriverLayer::setFmSynth(std::unique_ptr<FmSynth> fm) {
    // The assignment destroys the previous synth while the mixer still holds its raw pointer, so
    // the next line must follow before anything renders.
    fm_ = std::move(fm);
    mixer_->setFmSynth(fm_.get());
}

// --- registry -----------------------------------------------------------

void DriverLayer::registerDriver(std::unique_ptr<DriverDescriptor> driver) {
    if (driver) registry_.push_back(std::move(driver));
}

const DriverDescriptor* DriverLayer::firstDriver() const {
    return registry_.empty() ? nullptr : registry_.front().get();
}

// Starts with every slot unmuted, forgetting earlier mutes; a negative count gives an empty table.
int DriverLayer::allocateMuteTable(int channels) {
    try {
        muted_.assign(static_cast<std::size_t>(std::max(0, channels)), false);
    } catch (const std::bad_alloc&) {
        return drv::OutOfMemory;
    }
    return 0;
}

// Returns 0 or a drv code. Apart from a null argument, options_ stays set even when opening fails,
// until closeDriver clears it.
int DriverLayer::openDriver(Options* options) {
    if (!options) return drv::NoOptions;
    if (options->defaultFlags & outfmt::BigEndian) options->outputFormat |= outfmt::BigEndian;
    options_ = options;
    options->driverMemory = 0;
    if (registry_.empty()) return drv::NoDriverRegistered;

    DriverDescriptor* chosen = nullptr;
    int result = drv::NoSuchDriver;
    if (!options->driver.empty()) {
        // Several drivers may share a name: they are tried in turn until one opens, and if none
        // does the last failure is returned. NoSuchDriver remains only when no name matched.
        for (auto& d : registry_) {
            if (d->name != options->driver) continue;
            const int r = d->ops.Open ? d->ops.Open(*d, *this, *options) : drv::DeviceFailure;
            if (r == 0) {
                chosen = d.get();
                break;
            }
            result = r;
        }
    } else {
        // The first registered driver (file output) is never chosen by probing.
        result = drv::NoneFound;
        // With three drivers registered this tries 1 and 2; with one it tries none. The individual
        // failure codes are dropped, so the caller sees NoneFound.
        for (std::size_t i = 1; i < registry_.size() && !chosen; ++i) {
            DriverDescriptor& d = *registry_[i];
            if (options->verbosity > 2) std::fprintf(stderr, "Probing %s... ", d.description.c_str());
            const int r = d.ops.Open ? d.ops.Open(d, *this, *options) : drv::DeviceFailure;
            if (options->verbosity > 2) std::fputs(r == 0 ? "found\n" : "not found\n", stderr);
            if (r == 0) chosen = &d;
        }
    }
    if (!chosen) return result;
    // Writing the name back means that a later open with the same Options selects by name instead
    // of probing.
    options->driver = chosen->name;
    options->driverDescription = chosen->description;
    options->driverHelp = chosen->help;
    selected_ = chosen;

    try {
        // Clearing first makes resize build every slot anew instead of keeping old patches.
        patches_.clear();
        patches_.resize(kMaxPatches);
    } catch (const std::bad_alloc&) {
        // The driver is already open here, so it has to be closed before the failure is reported.
        if (selected_->ops.Close) selected_->ops.Close(*selected_, *this);
        selected_ = nullptr;
        return drv::OutOfMemory;
    }
    if (fm_) {
        // Open receives the Options by reference and may change the frequency, so it is read only
        // now.
        fm_->init(options->frequency);
        fm_->reset();
    }
    return 0;
}

void DriverLayer::closeDriver() {
    // Voices close while selected_ is still set, so what they send to the driver can still reach
    // it.
    if (options_) voices_->close();
    muted_.clear();
    patches_.clear();
    if (selected_ && selected_->ops.Close) selected_->ops.Close(*selected_, *this);
    selected_ = nullptr;
    options_ = nullptr;
    if (fm_) fm_->shutdown();
}

// Must come before closeDriver, which clears selected_ and would leave nothing to drain.
void DriverLayer::drainOutput() {
    if (selected_ && selected_->ops.Drain) selected_->ops.Drain(*selected_, *this);
}

void DriverLayer::setChannelMute(int channel, int value) {
    // Callers count channels from the module's first one: channel 2 with a voiceBase of 32 is slot
    // 34. channelMuted takes the slot, base included.
    const int slot = channel + (options_ ? options_->voiceBase : 0);
    if (slot < 0 || slot >= static_cast<int>(muted_.size())) return;
    const auto i = static_cast<std::size_t>(slot);
    // Negative toggles, 0 unmutes, positive mutes.
    muted_[i] = value < 0 ? !muted_[i] : value != 0;
}

bool DriverLayer::channelMuted(int slot) const {
    return slot >= 0 && slot < static_cast<int>(muted_.size()) && muted_[static_cast<std::size_t>(slot)];
}

// --- the selected driver's operations -----------------------------------

int DriverLayer::driverGrantVoices(int requested) {
    return selected_ && selected_->ops.GrantVoices ? selected_->ops.GrantVoices(*selected_, *this, requested) : 0;
}
void DriverLayer::driverSetVolume(int voice, int volume) {
    if (selected_ && selected_->ops.SetVolume) selected_->ops.SetVolume(*selected_, *this, voice, volume);
}
void DriverLayer::driverSetPan(int voice, int pan) {
    if (selected_ && selected_->ops.SetPan) selected_->ops.SetPan(*selected_, *this, voice, pan);
}
void DriverLayer::driverSetEffect(int voice, VoiceEffect type, int value) {
    if (selected_ && selected_->ops.SetEffect)
        selected_->ops.SetEffect(*selected_, *this, voice, static_cast<int>(type), value);
}
void DriverLayer::driverBindPatch(int voice, int patch) {
    if (selected_ && selected_->ops.BindPatch) selected_->ops.BindPatch(*selected_, *this, voice, patch);
}
void DriverLayer::driverSetNote(int voice, int note) {
    if (selected_ && selected_->ops.SetNote) selected_->ops.SetNote(*selected_, *this, voice, note);
}
void DriverLayer::driverSetPitchBend(int voice, int bend) {
    if (selected_ && selected_->ops.SetPitchBend) selected_->ops.SetPitchBend(*selected_, *this, voice, bend);
}
void DriverLayer::driverSetVoicePosition(int voice, int position) {
    if (selected_ && selected_->ops.SetVoicePosition)
        selected_->ops.SetVoicePosition(*selected_, *this, voice, position);
}
void DriverLayer::driverResetVoices() {
    if (selected_ && selected_->ops.ResetVoices) selected_->ops.ResetVoices(*selected_, *this);
}
// 0 also comes back when no driver took the patch.
int DriverLayer::driverUploadPatch(Patch* patch) {
    return selected_ && selected_->ops.UploadPatch ? selected_->ops.UploadPatch(*selected_, *this, patch) : 0;
}

// --- event words and per-tick wrappers ----------------------------------

void DriverLayer::echo(int word) {
    // Stored before the callback runs, so a callback that reads the last event gets this word.
    lastEvent_ = word;
    if (callback_) callback_(word);
}

// A driver with an Echo operation receives the word instead; lastEvent_ and the callback then see
// it only once echo() is called.
void DriverLayer::sendEvent(int word) {
    if (selected_ && selected_->ops.Echo) selected_->ops.Echo(*selected_, *this, word);
    else echo(word);
}

int DriverLayer::pollEvent() {
    if (selected_ && selected_->ops.PollEcho) return selected_->ops.PollEcho(*selected_, *this);
    // The word is not consumed: repeated polls return it until another arrives.
    return lastEvent_;
}

void DriverLayer::mixAndWrite() {
    if (!selected_) return;
    const int bytes = mixer_->isOpen() ? mixer_->renderTick() : 0;
    // Called even with 0 bytes, so a driver that does without the software mixer still gets its
    // call each tick.
    if (selected_->ops.WriteBuffer) selected_->ops.WriteBuffer(*selected_, *this, bytes);
}

void DriverLayer::mixAndDiscard() {
    if (!selected_ || !mixer_->isOpen()) return;
    mixer_->renderTick();
    // Takes the rendered tick and ignores it, so it never reaches WriteBuffer.
    mixer_->takeOutput();
}

void DriverLayer::stopOutput() {
    if (!selected_) return;
    // Volumes go to 0 before the final tick below is mixed and written.
    for (int v = static_cast<int>(voices_->voices().size()) - 1; v >= 0; --v) driverSetVolume(v, 0);
    if (selected_->ops.StopClock) selected_->ops.StopClock(*selected_, *this);
    mixAndWrite();
}

void DriverLayer::resumeOutput() {
    advanceTime(0.0);
    if (selected_ && selected_->ops.StartClock) selected_->ops.StartClock(*selected_, *this);
}

void DriverLayer::discardOutput() {
    if (selected_ && selected_->ops.DiscardBuffers) selected_->ops.DiscardBuffers(*selected_, *this);
}

double DriverLayer::advanceTime(double t) {
    // Exactly 0.0 is a reset, not an empty step: 20, 20, 0 gives totals of 20, 40, 0. The driver
    // is sent the total, not the step.
    if (t == 0.0) time_ = 0.0;
    time_ += t;
    if (selected_ && selected_->ops.SyncTime) selected_->ops.SyncTime(*selected_, *this, time_);
    return time_;
}

void DriverLayer::clearPatchMemory() {
    if (selected_ && selected_->ops.ClearPatchMemory) selected_->ops.ClearPatchMemory(*selected_, *this);
}

// --- software mixer -----------------------------------------------------

int DriverLayer::openMixer(Options& options) { return mixer_->open(options); }
void DriverLayer::closeMixer() { mixer_->close(); }
const std::uint8_t* DriverLayer::takeOutput() { return mixer_->takeOutput(); }
// Inferred from the mixer being closed, so it is also true before any driver has opened it.
bool DriverLayer::driverMixes() const { return !mixer_->isOpen(); }
int DriverLayer::maxVoices() const { return mixer_->maxVoices(); }
void DriverLayer::setTempo(int bpm) { mixer_->setTempo(bpm); }
void DriverLayer::setTickLength(TickLength length) { mixer_->setTickLength(length); }

// --- voices -------------------------------------------------------------

int DriverLayer::openVoices(int trackCount) { return voices_->open(trackCount); }
void DriverLayer::closeVoices() { voices_->close(); }
void DriverLayer::resetVoices() { voices_->reset(); }
// Calls from here on address channel slots, which the voice layer maps to voices; the driver
// wrappers above take voice numbers.
int DriverLayer::startNote(const NoteStart& start) { return voices_->startNote(start); }
void DriverLayer::resetChannel(int channel) { voices_->resetChannel(channel); }
void DriverLayer::setChannelVolume(int channel, int volume) { voices_->setVolume(channel, volume); }
void DriverLayer::setChannelPan(int channel, int pan) { voices_->setPan(channel, pan); }
void DriverLayer::setChannelPitch(int channel, int bend) { voices_->setPitch(channel, bend); }
void DriverLayer::setChannelEffect(int channel, VoiceEffect type, int value) {
    voices_->setEffect(channel, type, value);
}
void DriverLayer::setChannelPosition(int channel, int position) { voices_->setPosition(channel, position); }
void DriverLayer::restartVoice(int channel) { voices_->restart(channel); }
void DriverLayer::releaseSampleLoop(int channel) { voices_->releaseLoop(channel); }
void DriverLayer::setChannelPatch(int channel, int patch) { voices_->setPatch(channel, patch); }
void DriverLayer::setNewNoteAction(int channel, int action) { voices_->setNewNoteAction(channel, action); }
void DriverLayer::pastNoteAction(int channel, int action) { voices_->pastNoteAction(channel, action); }
int DriverLayer::voiceState(int channel) const { return voices_->state(channel); }

}  // namespace trv
