/*
 * Supplies the driver operations for output mixed in software, where controlling a voice means
 * changing fields of its Voice record. voiceAt finds that record, and an operation on a voice that
 * does not exist does nothing. The slots for binding a patch and for note, bend and position are
 * empty, because VoiceLayer writes that state into the Voice itself.
 */
#include "mixer/software_ops.h"

#include <algorithm>

#include "mixer/driver_layer.h"
#include "mixer/mixer.h"
#include "mixer/patch_ops.h"
#include "mixer/voices.h"

namespace trv {
namespace {

Voice* voiceAt(DriverLayer& layer, int voice) {
    VoiceLayer* voices = layer.voices();
    if (!voices) return nullptr;
    auto all = voices->voices();
    if (voice < 0 || voice >= static_cast<int>(all.size())) return nullptr;
    return &all[static_cast<std::size_t>(voice)];
}

int grantVoices(DriverDescriptor&, DriverLayer& layer, int requested) {
    // A request above the maximum yields the maximum, which lets VoiceLayer::open find it by
    // asking for far too many: with a maximum of 64, 135711 gives 64 and 10 gives 10.
    return std::clamp(requested, 0, layer.maxVoices());
}

void setVolume(DriverDescriptor&, DriverLayer& layer, int voice, int volume) {
    Voice* v = voiceAt(layer, voice);
    if (!v) return;
    // The voice must still hold its old volume here, or there would be no difference left to fade.
    if (layer.mixer()) layer.mixer()->rampVoiceChange(*v, volume, v->pan);
    v->volume = volume;
}

void setPan(DriverDescriptor&, DriverLayer& layer, int voice, int pan) {
    // Pans are limited to the range a Patch uses. Unlike a volume change, a pan change asks for no
    // fade.
    if (Voice* v = voiceAt(layer, voice)) v->pan = std::clamp(pan, -128, 127);
}

void setEffect(DriverDescriptor&, DriverLayer& layer, int voice, int type, int value) {
    Voice* v = voiceAt(layer, voice);
    if (!v) return;
    switch (static_cast<VoiceEffect>(type)) {
    case VoiceEffect::FilterCutoff:
        // A filter that comes on in the middle of a note starts from rest, as
        // at the note's start, not from what it held when it was last on.
        if (v->cutoff >= kFilterOff && value < kFilterOff) v->filterY1 = v->filterY2 = 0;
        // A change between two cutoffs below kFilterOff keeps the filter's history, so the filter
        // runs on without a restart.
        v->cutoff = value;
        break;
    case VoiceEffect::FilterResonance: v->resonance = value; break;
    case VoiceEffect::FilterC0: v->c0 = value; break;
    case VoiceEffect::FilterC1: v->c1 = value; break;
    case VoiceEffect::FilterC2: v->c2 = value; break;
    default: break;   // chorus and reverb are not rendered
    }
}

void echo(DriverDescriptor&, DriverLayer& layer, int word) { layer.echo(word); }
int pollEcho(DriverDescriptor&, DriverLayer& layer) { return layer.lastEvent(); }
// The patch store drops a patch whose upload gives a nonzero result, so EmptyPatch also removes
// the patch from the table.
int uploadPatch(DriverDescriptor&, DriverLayer&, Patch* patch) { return uploadToMixer(patch); }

}  // namespace

DriverOps softwareMixerOps() {
    DriverOps ops;
    ops.Open = [](DriverDescriptor&, DriverLayer&, Options&) { return 0; };
    ops.Close = [](DriverDescriptor&, DriverLayer&) {};
    ops.GrantVoices = grantVoices;
    ops.SetVoicePosition = [](DriverDescriptor&, DriverLayer&, int, int) {};
    ops.Echo = echo;
    ops.BindPatch = [](DriverDescriptor&, DriverLayer&, int, int) {};
    ops.SetVolume = setVolume;
    ops.SetNote = [](DriverDescriptor&, DriverLayer&, int, int) {};
    ops.SetPan = setPan;
    ops.SetPitchBend = [](DriverDescriptor&, DriverLayer&, int, int) {};
    ops.SetEffect = setEffect;
    ops.StartClock = [](DriverDescriptor&, DriverLayer&) {};
    ops.StopClock = [](DriverDescriptor&, DriverLayer&) {};
    ops.ResetVoices = [](DriverDescriptor&, DriverLayer&) {};
    ops.WriteBuffer = [](DriverDescriptor&, DriverLayer&, int) {};
    ops.DiscardBuffers = [](DriverDescriptor&, DriverLayer&) {};
    ops.ClearPatchMemory = [](DriverDescriptor&, DriverLayer&) {};
    ops.SyncTime = [](DriverDescriptor&, DriverLayer&, double) {};
    ops.UploadPatch = uploadPatch;
    ops.PollEcho = pollEcho;
    return ops;
}

}  // namespace trv
