// Placeholder bodies so the program links before the output side lands.
#include "mixer/driver_layer.h"

#include "mixer/mixer.h"
#include "mixer/voices.h"
#include "synth/fm.h"

namespace trv {

DriverLayer::DriverLayer() = default;
DriverLayer::~DriverLayer() = default;

void DriverLayer::registerDriver(std::unique_ptr<DriverDescriptor> driver) { registry_.push_back(std::move(driver)); }
const DriverDescriptor* DriverLayer::firstDriver() const { return registry_.empty() ? nullptr : registry_.front().get(); }
int DriverLayer::allocateMuteTable(int channels) { muted_.assign(static_cast<std::size_t>(channels), false); return 0; }
int DriverLayer::openDriver(Options* options) { return options ? drv::DeviceFailure : drv::NoOptions; }
void DriverLayer::closeDriver() { options_ = nullptr; }
void DriverLayer::setChannelMute(int, int) {}
bool DriverLayer::channelMuted(int) const { return false; }
void DriverLayer::sendEvent(int word) { lastEvent_ = word; if (callback_) callback_(word); }
int DriverLayer::pollEvent() { return lastEvent_; }
void DriverLayer::mixAndWrite() {}
void DriverLayer::stopOutput() {}
void DriverLayer::resumeOutput() {}
void DriverLayer::discardOutput() {}
double DriverLayer::advanceTime(double t) { if (t == 0.0) time_ = 0.0; time_ += t; return time_; }
void DriverLayer::clearPatchMemory() {}
int DriverLayer::storePatch(std::unique_ptr<Patch>) { return 0; }
int DriverLayer::uploadPatches() { return 0; }
int DriverLayer::crunchPatch(std::unique_ptr<Patch>&, int) { return 0x10000; }
const Patch* DriverLayer::patch(int) const { return nullptr; }
int DriverLayer::patchCount() const { return 0; }
int DriverLayer::openVoices(int) { return 0; }
void DriverLayer::closeVoices() {}
void DriverLayer::resetVoices() {}
int DriverLayer::startNote(int, int, int, int, int, int, int, bool) { return -1; }
void DriverLayer::resetChannel(int) {}
void DriverLayer::setChannelVolume(int, int) {}
void DriverLayer::setChannelPan(int, int) {}
void DriverLayer::setChannelPitch(int, int) {}
void DriverLayer::setChannelEffect(int, int, int) {}
void DriverLayer::setChannelPosition(int, int) {}
void DriverLayer::restartVoice(int) {}
void DriverLayer::setChannelPatch(int, int) {}
void DriverLayer::setNewNoteAction(int, int) {}
void DriverLayer::pastNoteAction(int, int) {}
int DriverLayer::voiceState(int) const { return -1; }
void DriverLayer::setTempo(int) {}

}  // namespace trv
