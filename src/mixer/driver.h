#pragma once
// An output driver: name, description, parameter help and a fixed table of
// twenty operations. A driver with state of its own derives from
// DriverDescriptor; every operation receives the descriptor and the layer.

#include <string>
#include <vector>

#include "model/options.h"

namespace trv {

class DriverLayer;
struct DriverDescriptor;
struct Patch;

struct DriverOps {
    int (*Open)(DriverDescriptor&, DriverLayer&, Options&) = nullptr;
    void (*Close)(DriverDescriptor&, DriverLayer&) = nullptr;
    int (*GrantVoices)(DriverDescriptor&, DriverLayer&, int requested) = nullptr;
    void (*SetVoicePosition)(DriverDescriptor&, DriverLayer&, int voice, int position) = nullptr;
    void (*Echo)(DriverDescriptor&, DriverLayer&, int word) = nullptr;
    void (*BindPatch)(DriverDescriptor&, DriverLayer&, int voice, int patch) = nullptr;
    void (*SetVolume)(DriverDescriptor&, DriverLayer&, int voice, int volume) = nullptr;
    void (*SetNote)(DriverDescriptor&, DriverLayer&, int voice, int note) = nullptr;
    void (*SetPan)(DriverDescriptor&, DriverLayer&, int voice, int pan) = nullptr;
    void (*SetPitchBend)(DriverDescriptor&, DriverLayer&, int voice, int bend) = nullptr;
    void (*SetEffect)(DriverDescriptor&, DriverLayer&, int voice, int type, int value) = nullptr;
    void (*StartClock)(DriverDescriptor&, DriverLayer&) = nullptr;
    void (*StopClock)(DriverDescriptor&, DriverLayer&) = nullptr;
    void (*ResetVoices)(DriverDescriptor&, DriverLayer&) = nullptr;
    void (*WriteBuffer)(DriverDescriptor&, DriverLayer&, int bytes) = nullptr;
    void (*DiscardBuffers)(DriverDescriptor&, DriverLayer&) = nullptr;
    void (*ClearPatchMemory)(DriverDescriptor&, DriverLayer&) = nullptr;
    void (*SyncTime)(DriverDescriptor&, DriverLayer&, double total) = nullptr;
    int (*UploadPatch)(DriverDescriptor&, DriverLayer&, Patch*) = nullptr;
    int (*PollEcho)(DriverDescriptor&, DriverLayer&) = nullptr;
    // Beside the twenty: at the natural end of the run, before Close, a
    // driver whose device still holds audio lets it play out.
    void (*Drain)(DriverDescriptor&, DriverLayer&) = nullptr;
};

struct DriverDescriptor {
    std::string name;
    std::string description;
    std::vector<std::string> help;   // pairs: parameter syntax, explanation
    std::string failure;             // why the last Open failed, when the driver can say ("what: reason")
    // Why the output stopped taking sound ("what: reason"), empty while it
    // takes it; the player ends the module once it is set.
    std::string writeFailure;
    bool writeFailureQuiet = false;  // the reader went away: nothing to tell the user
    DriverOps ops;
    virtual ~DriverDescriptor() = default;
};

}  // namespace trv
