/*
 * Brings sample data into the form the mixer plays, in place or, when resampling, in a fresh copy.
 * Header fields count bytes while the copying and resampling helpers count samples, so positions
 * are converted with width(). normalisePatch has to run before the header is used to index
 * samples, and both addGuardSamples and crunch call it first. The patch store adds guard samples
 * before the upload, so they already lie within the length when uploadToMixer changes the
 * signedness. FM patches are left alone, since their length of -1 is a marker and their data holds
 * register values.
 */
#include "mixer/patch_ops.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "mixer/result_codes.h"
#include "mixer/sample_data.h"

namespace trv {
namespace {

// Crunching never builds a patch larger than this: a hostile ratio would
// otherwise ask for gigabytes.
constexpr std::int64_t kMaxCrunchedBytes = 64 << 20;

int width(const Patch& p) { return (p.mode & patchmode::Bits16) ? 2 : 1; }

// Indices count samples and are not checked, so the data must already have room at `to`;
// normalisePatch provides it.
void copySample(Patch& p, int from, int to) {
    const int w = width(p);
    std::copy_n(p.data.begin() + static_cast<std::ptrdiff_t>(from) * w, w,
                p.data.begin() + static_cast<std::ptrdiff_t>(to) * w);
}

// Source sample k of a patch in its own width and signedness; beyond the
// data it reads as silence.
int sourceSample(const Patch& p, std::int64_t k) {
    const bool unsignedData = p.mode & patchmode::Unsigned;
    if (p.mode & patchmode::Bits16) {
        if (k < 0 || (k + 1) * 2 > static_cast<std::int64_t>(p.data.size())) return unsignedData ? 0x8000 : 0;
        const std::int16_t v = loadS16(&p.data[static_cast<std::size_t>(k) * 2]);
        return unsignedData ? static_cast<std::uint16_t>(v) : v;
    }
    if (k < 0 || k >= static_cast<std::int64_t>(p.data.size())) return unsignedData ? 0x80 : 0;
    const std::uint8_t v = p.data[static_cast<std::size_t>(k)];
    return unsignedData ? v : static_cast<std::int8_t>(v);
}

void putSample(Patch& p, std::int64_t k, int v) {
    if (p.mode & patchmode::Bits16)
        storeS16(&p.data[static_cast<std::size_t>(k) * 2], static_cast<std::int16_t>(v));
    else
        p.data[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v);
}

}  // namespace

void normalisePatch(Patch& patch) {
    if (patch.isFm()) return;
    const int w = width(patch);
    const auto have = static_cast<std::int64_t>(patch.data.size());
    std::int64_t length = std::clamp<std::int64_t>(patch.length, 0, have);
    // Whole samples only: 101 bytes of 16-bit data count as 100.
    length -= length % w;
    patch.length = static_cast<int>(length);
    patch.loopEnd = std::clamp(patch.loopEnd, 0, patch.length);
    patch.loopStart = std::clamp(patch.loopStart, 0, patch.length);
    // Two guard samples, then the spare bytes interpolation may read.
    const auto need = static_cast<std::size_t>(patch.length) + 2 * 2 + kPatchSpareBytes;
    if (patch.data.size() < need) patch.data.resize(need, 0);
}

void addGuardSamples(Patch& patch) {
    if (patch.isFm()) return;
    normalisePatch(patch);
    const int w = width(patch);
    const int samples = patch.length / w;
    if (samples <= 0) return;
    const int loopStart = patch.loopStart / w;
    const int loopEnd = patch.loopEnd / w;
    const bool forwardLoop = (patch.mode & patchmode::Loop) && !(patch.mode & patchmode::Bidi);
    if (forwardLoop && loopStart < loopEnd) {
        copySample(patch, loopStart, loopEnd);
        // Must follow the copy above: in a loop of one sample, loopStart + 1 is loopEnd, which
        // that copy has just written.
        copySample(patch, loopStart + 1, loopEnd + 1);
        // With 8-bit data and a loop from 10 to 20, samples 20 and 21 now repeat 10 and 11, and
        // the loop becomes 11 to 21.
        patch.loopStart = (loopStart + 1) * w;
        patch.loopEnd = (loopEnd + 1) * w;
        patch.length += 2 * w;
    } else {
        copySample(patch, samples - 1, samples);
        patch.length += w;
    }
}

int uploadToMixer(Patch* patch) {
    if (!patch || patch->isFm()) return 0;
    if (patch->length <= 0) return drv::EmptyPatch;
    // Flipping the top bit turns 0x80 into 0 and 0xFF into 127. The mode keeps its Unsigned bit,
    // so a second call would flip the data back.
    if (patch->mode & patchmode::Unsigned) {
        const auto bytes = std::min<std::size_t>(static_cast<std::size_t>(patch->length), patch->data.size());
        if (patch->mode & patchmode::Bits16) {
            for (std::size_t i = 0; i + 1 < bytes; i += 2)
                storeS16(&patch->data[i], static_cast<std::int16_t>(loadS16(&patch->data[i]) ^ 0x8000));
        } else {
            for (std::size_t i = 0; i < bytes; ++i) patch->data[i] ^= 0x80;
        }
    }
    return 0;
}

int crunch(std::unique_ptr<Patch>& patch, int ratio) {
    if (ratio == 0x10000) return 0x10000;
    if (!patch) return 0x10000;
    if (patch->isFm()) return 0;
    if (ratio <= 0) return 0x10000;
    normalisePatch(*patch);
    const int w = width(*patch);
    const std::int64_t length = patch->length / w;
    const std::int64_t loopEnd = patch->loopEnd / w;
    const std::int64_t loopLength = std::max(0, patch->loopEnd - patch->loopStart) / w;
    if (ratio < 0x10000 && length <= 4095) return 0x10000;

    const std::int64_t reference = patch->pitchReference > 0 ? patch->pitchReference : kPitchReference;
    const std::int64_t newReference = (reference * 65536) / ratio;
    // Source samples per new sample in 16.16, taken from the rounded reference so that length and
    // pitch agree. A ratio of 0x8000 turns 130812 into 261624, the step is 0x20000, and 8000
    // samples become 4000.
    const std::int64_t step = (newReference * 65536) / reference;
    if (newReference <= 0 || step <= 0) return 0x10000;
    const std::int64_t newLength = (length * 65536) / step;
    if (newLength * w > kMaxCrunchedBytes) return 0x10000;
    const std::int64_t newLoopEnd = (loopEnd * 65536) / step;
    const std::int64_t newLoopLength = (loopLength * 65536) / step;

    auto out = std::make_unique<Patch>(*patch);
    out->data.assign(static_cast<std::size_t>(newLength * w) + kPatchSpareBytes, 0);
    out->length = static_cast<int>(newLength * w);
    out->loopEnd = static_cast<int>(newLoopEnd * w);
    // The scaled loop length never exceeds the scaled loop end, so the start cannot fall below 0.
    out->loopStart = static_cast<int>((newLoopEnd - newLoopLength) * w);
    out->pitchReference = static_cast<int>(newReference);
    for (std::int64_t k = 0; k < newLength; ++k) {
        const std::int64_t at = k * step;
        const std::int64_t i = at >> 16;
        const std::int64_t f = at & 0xFFFF;
        const int s0 = sourceSample(*patch, i);
        const int d = sourceSample(*patch, i + 1) - s0;
        // Linear interpolation: halfway (f = 0x8000) between 100 and 200 gives 150. The product is
        // 64 bits wide, as a full 16-bit difference times f would not fit in 32.
        putSample(*out, k, s0 + static_cast<int>((d * f) >> 16));
    }
    patch = std::move(out);
    return ratio;
}

}  // namespace trv
