#pragma once
// Preparing a Patch's data for the software mixer.

#include <memory>

#include "mixer/patch.h"

namespace trv {

// Makes room for interpolation to read one sample past the end or the loop
// end: a forward loop is shifted by one sample so that the sample after its
// end equals its first; otherwise the last sample is repeated once.
void addGuardSamples(Patch& patch);

// The software mixer's upload: unsigned data made signed in place.
// 0, or drv::EmptyPatch for a patch without data.
int uploadToMixer(Patch* patch);

// Resamples a patch by a 16.16 ratio (new length / old length). Returns the
// ratio applied, 0x10000 when nothing was done, 0 for an FM patch.
int crunch(std::unique_ptr<Patch>& patch, int ratio);

// Bounds the header against the data: loop points inside the sample, data
// long enough for the length plus the spare bytes interpolation reads.
void normalisePatch(Patch& patch);

inline constexpr int kPatchSpareBytes = 8;

}  // namespace trv
