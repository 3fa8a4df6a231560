// The patch table: patches stored by the sample ingestion, prepared for the
// mixer after a load and released when a module ends.
#include "mixer/driver_layer.h"
#include "mixer/patch_ops.h"

namespace trv {

int DriverLayer::storePatch(std::unique_ptr<Patch> patch) {
    if (!options_) return drv::NotBound;
    if (!patch) {
        driverUploadPatch(nullptr);
        for (auto& entry : patches_) entry.reset();
        return 0;
    }
    if (patch->number < 0 || patch->number >= kMaxPatches) return drv::BadPatchNumber;
    // Without a patch table (no driver open) the patch is dropped.
    if (patches_.empty()) return 0;
    patches_[static_cast<std::size_t>(patch->number)] = std::move(patch);
    return 0;
}

int DriverLayer::uploadPatches() {
    for (int number = static_cast<int>(patches_.size()) - 1; number >= 0; --number) {
        auto& entry = patches_[static_cast<std::size_t>(number)];
        if (!entry) continue;
        addGuardSamples(*entry);
        if (driverUploadPatch(entry.get()) != 0) entry.reset();
    }
    return 0;
}

int DriverLayer::crunchPatch(std::unique_ptr<Patch>& patch, int ratio) { return crunch(patch, ratio); }

const Patch* DriverLayer::patch(int number) const {
    if (number < 0 || number >= static_cast<int>(patches_.size())) return nullptr;
    return patches_[static_cast<std::size_t>(number)].get();
}

int DriverLayer::patchCount() const {
    int count = 0;
    for (const auto& entry : patches_) count += entry ? 1 : 0;
    return count;
}

}  // namespace trv
