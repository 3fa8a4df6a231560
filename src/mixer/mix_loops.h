#pragma once
// The sixteen mixing loops, generated from one template over sample width,
// output channels, interpolation and resonant filter. Each adds n frames of
// one voice into the mix buffer, starting at the voice's position and
// advancing by `step` (16.16 samples per frame); none moves the voice.
// Sums wrap as 32-bit two's complement, so any overflow stays defined.

#include <array>
#include <cstdint>
#include <utility>

#include "mixer/channel_requests.h"
#include "mixer/sample_data.h"
#include "mixer/voices.h"

namespace trv::mix {

using Loop = void (*)(Voice& voice, const std::uint8_t* data, std::int32_t* out, int n, int a, int b, int step);

inline std::int32_t wrapAdd(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
}
inline std::int32_t wrapMul(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(y));
}

template <bool Wide>
inline std::int32_t sampleAt(const std::uint8_t* data, int index) {
    if constexpr (Wide) return loadS16(data + static_cast<std::ptrdiff_t>(index) * 2);
    else return static_cast<std::int8_t>(data[index]);
}

// Level factors: 8-bit data is scaled up to the 16-bit level; a mono voice
// gets twice the level of one stereo side at the centre.
template <bool Wide, bool Stereo>
constexpr std::int32_t firstFactor(int a, int b) {
    if constexpr (Stereo) return Wide ? b : b << 8;
    else return Wide ? a * 2 : a << 9;
}
template <bool Wide>
constexpr std::int32_t secondFactor(int a) { return Wide ? a : a << 8; }

// One step of the resonant filter: y = c0 x + c1 y1 + c2 y2, with the
// sample x at the 16-bit level and the history in finer units (rounded, and
// bounded far above any level the filter reaches from real samples, so a
// damaged coefficient can never overflow it). Returns y at the 16-bit level.
inline std::int32_t filterStep(std::int32_t x, std::int32_t& y1, std::int32_t& y2, std::int64_t c0, std::int64_t c1,
                               std::int64_t c2) {
    constexpr std::int64_t kHistoryLimit = std::int64_t{1} << 28;
    const std::int64_t sum = (std::int64_t{x} << kFilterHistoryBits) * c0 + std::int64_t{y1} * c1 + std::int64_t{y2} * c2;
    std::int64_t y = (sum + (std::int64_t{1} << (kFilterCoefficientBits - 1))) >> kFilterCoefficientBits;
    y = y < -kHistoryLimit ? -kHistoryLimit : y > kHistoryLimit ? kHistoryLimit : y;
    y2 = y1;
    y1 = static_cast<std::int32_t>(y);
    return static_cast<std::int32_t>((y + (1 << (kFilterHistoryBits - 1))) >> kFilterHistoryBits);
}

template <bool Wide, bool Stereo, bool Interp, bool Filter>
void mixLoop(Voice& voice, const std::uint8_t* data, std::int32_t* out, int n, int a, int b, int step) {
    // The 16.16 offset from the voice's integer position; one add per frame
    // keeps the loop's dependency chain short.
    const std::uint8_t* base = data + static_cast<std::ptrdiff_t>(voice.position) * (Wide ? 2 : 1);
    std::int64_t at = voice.fraction;
    std::int32_t y1 = voice.filterY1;
    std::int32_t y2 = voice.filterY2;
    const std::int64_t c0 = voice.c0, c1 = voice.c1, c2 = voice.c2;
    // Filtered 8-bit data is raised to the 16-bit level before the filter
    // and mixed at that level.
    constexpr bool kWideLevel = Wide || Filter;
    const std::int32_t first = firstFactor<kWideLevel, Stereo>(a, b);
    const std::int32_t second = secondFactor<kWideLevel>(a);
    for (int k = 0; k < n; ++k, at += step) {
        const auto index = static_cast<int>(at >> 16);
        std::int32_t s = sampleAt<Wide>(base, index);
        if constexpr (Interp) {
            const auto fraction = static_cast<std::int32_t>(at & 0xFFFF);
            const std::int32_t next = sampleAt<Wide>(base, index + 1);
            if constexpr (Wide) s += static_cast<std::int32_t>((static_cast<std::int64_t>(fraction) * (next - s)) >> 16);
            else s += (fraction * (next - s)) >> 16;
        }
        if constexpr (Filter) s = filterStep(Wide ? s : s * 256, y1, y2, c0, c1, c2);
        out[0] = wrapAdd(out[0], wrapMul(s, first));
        if constexpr (Stereo) {
            out[1] = wrapAdd(out[1], wrapMul(s, second));
            out += 2;
        } else {
            out += 1;
        }
    }
    if constexpr (Filter) {
        voice.filterY1 = y1;
        voice.filterY2 = y2;
    }
}

// Table index: bit 0 interpolation, 1 16-bit data, 2 stereo output,
// 3 filter. The filter runs only with interpolation, so 8, 10, 12 and 14
// are the unfiltered loops of 0, 2, 4 and 6.
template <std::size_t I>
constexpr Loop loopAt() {
    constexpr bool interp = I & 1;
    return &mixLoop<(I & 2) != 0, (I & 4) != 0, interp, interp && (I & 8) != 0>;
}
template <std::size_t... I>
constexpr std::array<Loop, 16> makeLoops(std::index_sequence<I...>) {
    return {loopAt<I>()...};
}
inline constexpr std::array<Loop, 16> kLoops = makeLoops(std::make_index_sequence<16>{});

inline std::size_t loopIndex(const Voice& voice) {
    return static_cast<std::size_t>(voice.cutoff >= kFilterOff ? (voice.flags & 0x7) : (voice.flags & 0xF));
}

// The fastest loops this processor runs, with the values of kLoops
// (mix_fast.cpp); kLoops stays the reference.
const std::array<Loop, 16>& fastLoops();

inline Loop loopFor(const Voice& voice) { return fastLoops()[loopIndex(voice)]; }

}  // namespace trv::mix
