// Vector mixing loops: SSE2 (always there on x86-64) and AVX2 (chosen when
// the processor has it). They compute the same integers as the plain loops,
// only several frames at once:
//
// - Interpolation: s + floor(f * (next - s) / 65536) with f = the 16-bit
//   fraction. The product needs 33 bits for 16-bit data, so it is taken
//   apart: with h = f >> 1 and o = f & 1, f * d = 2 * h * d + o * d, and
//   h * d (at most 32767 x 65535) is one multiply-add of the 16-bit pair
//   (s, next) by (-h, h). Splitting h * d = 32768 * q1 + q0 gives
//   floor(f * d / 65536) = q1 + ((2 * q0 + o * d) >> 16), all in 32 bits.
// - Levels: the sample (8-bit data shifted up by 8) and the level factor
//   both fit 16 bits, so each product is one multiply-add as well, exact and
//   equal to the plain loop's 32-bit product. Calls whose factors do not fit
//   16 bits, or whose positions would leave 32 bits, go to the plain loop.
//
// A sample and the one after it are read together: two bytes or two 16-bit
// values at the sample's index, never beyond the next sample, which is the
// most the plain loop reads.
#include "mixer/mix_fast.h"

#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#define TRV_MIX_X86 1
#include <immintrin.h>
#endif

namespace trv::mix {
namespace {

#ifdef TRV_MIX_X86

constexpr bool fitsInt16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// The 16-bit factors of the vector loops: an 8-bit sample is shifted up by
// 8 first, which makes its factors those of a 16-bit sample.
template <bool Stereo>
constexpr std::int64_t vectorFirst(int a, int b) {
    return Stereo ? std::int64_t{b} : 2 * std::int64_t{a};
}

// Whether a call suits the vector loops: 16-bit factors, and 16.16
// positions that stay inside 32 bits over all n frames (plus a block).
template <bool Stereo>
bool suitsVectors(const Voice& voice, int n, int a, int b, int step) {
    if (!fitsInt16(vectorFirst<Stereo>(a, b)) || (Stereo && !fitsInt16(a))) return false;
    const std::int64_t stride = step < 0 ? -std::int64_t{step} : std::int64_t{step};
    return std::int64_t{voice.fraction} + (std::int64_t{n} + 16) * stride < (std::int64_t{1} << 30);
}

// The plain loop for frames k.. of a call, from a copy of the voice placed
// where frame k starts.
template <bool Wide, bool Stereo, bool Interp>
void plainFrom(const Voice& voice, const std::uint8_t* data, std::int32_t* out, int n, int a, int b, int step,
               int k) {
    if (k >= n) return;
    Voice from = voice;
    const std::int64_t at = voice.fraction + std::int64_t{step} * k;
    from.position = voice.position + static_cast<int>(at >> 16);
    from.fraction = static_cast<int>(at & 0xFFFF);
    mixLoop<Wide, Stereo, Interp, false>(from, data, out + std::ptrdiff_t{k} * (Stereo ? 2 : 1), n - k, a, b, step);
}

inline int indexAt(std::int32_t at) { return at >> 16; }

// ---- SSE2, four frames at a time ----

// The sample pairs (s, next) of four frames as 16-bit values, one pair per
// 32-bit lane.
template <bool Wide>
inline __m128i pairs4(const std::uint8_t* base, std::int32_t at, int step) {
    if constexpr (Wide) {
        std::int32_t d[4];
        for (int j = 0; j < 4; ++j) std::memcpy(&d[j], base + std::ptrdiff_t{indexAt(at + j * step)} * 2, 4);
        return _mm_set_epi32(d[3], d[2], d[1], d[0]);
    } else {
        std::uint64_t packed = 0;
        for (int j = 0; j < 4; ++j) {
            std::uint16_t w;
            std::memcpy(&w, base + indexAt(at + j * step), 2);
            packed |= std::uint64_t{w} << (16 * j);
        }
        const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(packed));
        return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    }
}

// The samples of four frames, one per 32-bit lane.
template <bool Wide>
inline __m128i samples4(const std::uint8_t* base, std::int32_t at, int step) {
    std::int32_t s[4];
    for (int j = 0; j < 4; ++j) s[j] = sampleAt<Wide>(base, indexAt(at + j * step));
    return _mm_set_epi32(s[3], s[2], s[1], s[0]);
}

// s + floor(f * (next - s) / 65536) per lane; `at` holds the positions.
inline __m128i interpolate4(__m128i pair, __m128i at) {
    const __m128i f = _mm_and_si128(at, _mm_set1_epi32(0xFFFF));
    const __m128i h = _mm_srli_epi32(f, 1);
    const __m128i weights = _mm_or_si128(_mm_slli_epi32(h, 16),
                                         _mm_and_si128(_mm_sub_epi32(_mm_setzero_si128(), h), _mm_set1_epi32(0xFFFF)));
    const __m128i hd = _mm_madd_epi16(pair, weights);
    const __m128i s = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
    const __m128i d = _mm_sub_epi32(_mm_srai_epi32(pair, 16), s);
    const __m128i od = _mm_and_si128(d, _mm_srai_epi32(_mm_slli_epi32(f, 31), 31));
    const __m128i q0 = _mm_and_si128(hd, _mm_set1_epi32(0x7FFF));
    const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(q0, 1), od), 16);
    return _mm_add_epi32(_mm_add_epi32(s, _mm_srai_epi32(hd, 15)), low);
}

template <bool Wide, bool Stereo, bool Interp>
void sse2Loop(Voice& voice, const std::uint8_t* data, std::int32_t* out, int n, int a, int b, int step) {
    if (!suitsVectors<Stereo>(voice, n, a, b, step)) {
        mixLoop<Wide, Stereo, Interp, false>(voice, data, out, n, a, b, step);
        return;
    }
    const std::uint8_t* base = data + std::ptrdiff_t{voice.position} * (Wide ? 2 : 1);
    const auto first = static_cast<std::int32_t>(vectorFirst<Stereo>(a, b) & 0xFFFF);
    const std::int32_t second = a & 0xFFFF;
    const __m128i factors = Stereo ? _mm_set_epi32(second, first, second, first) : _mm_set1_epi32(first);
    std::int32_t at = voice.fraction;
    __m128i atv = _mm_set_epi32(at + 3 * step, at + 2 * step, at + step, at);
    const __m128i step4 = _mm_set1_epi32(4 * step);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128i s;
        if constexpr (Interp) s = interpolate4(pairs4<Wide>(base, at, step), atv);
        else s = samples4<Wide>(base, at, step);
        if constexpr (!Wide) s = _mm_slli_epi32(s, 8);
        if constexpr (Stereo) {
            auto* o = reinterpret_cast<__m128i*>(out + 2 * k);
            const __m128i lo = _mm_madd_epi16(_mm_shuffle_epi32(s, 0x50), factors);
            const __m128i hi = _mm_madd_epi16(_mm_shuffle_epi32(s, 0xFA), factors);
            _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), lo));
            _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), hi));
        } else {
            auto* o = reinterpret_cast<__m128i*>(out + k);
            _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_madd_epi16(s, factors)));
        }
        at += 4 * step;
        atv = _mm_add_epi32(atv, step4);
    }
    plainFrom<Wide, Stereo, Interp>(voice, data, out, n, a, b, step, k);
}

// ---- AVX2, eight frames at a time ----
//
// With AVX2's 32-bit multiply, interpolation is (65536 - f) * s + f * next,
// taken >> 16: a weighted mean of two 16-bit values times 65536, which
// always fits 32 bits and equals s * 65536 + f * (next - s). (Gathering the
// samples measured slower than loading them one by one.)

#define TRV_AVX2 __attribute__((target("avx2")))

// Eight 16-bit values load(0) .. load(7) in one vector. The lane of an
// insert must be a constant, so the eight are written out.
template <class Load>
TRV_AVX2 inline __m128i words8(Load load) {
    __m128i v = _mm_cvtsi32_si128(load(0) & 0xFFFF);
        v = _mm_insert_epi16(v, load(1), 1);
        v = _mm_insert_epi16(v, load(2), 2);
        v = _mm_insert_epi16(v, load(3), 3);
        v = _mm_insert_epi16(v, load(4), 4);
        v = _mm_insert_epi16(v, load(5), 5);
        v = _mm_insert_epi16(v, load(6), 6);
        v = _mm_insert_epi16(v, load(7), 7);
    return v;
}

// The samples and the ones after them of eight frames, one pair per 32-bit
// lane; `index` holds the frames' sample indices.
template <bool Wide>
TRV_AVX2 inline __m256i pairs8(const std::uint8_t* base, __m256i index) {
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    auto load = [&](int j) {
        if constexpr (Wide) {
            std::int32_t v;
            std::memcpy(&v, base + std::ptrdiff_t{at[j]} * 2, 4);
            return v;
        } else {
            std::uint16_t v;
            std::memcpy(&v, base + at[j], 2);
            return static_cast<int>(v);
        }
    };
    if constexpr (Wide) {
        __m128i lo = _mm_cvtsi32_si128(load(0));
        __m128i hi = _mm_cvtsi32_si128(load(4));
        lo = _mm_insert_epi32(lo, load(1), 1);
        hi = _mm_insert_epi32(hi, load(5), 1);
        lo = _mm_insert_epi32(lo, load(2), 2);
        hi = _mm_insert_epi32(hi, load(6), 2);
        lo = _mm_insert_epi32(lo, load(3), 3);
        hi = _mm_insert_epi32(hi, load(7), 3);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    } else {
        return _mm256_cvtepi8_epi16(words8(load));
    }
}

// The samples of eight frames, one per 32-bit lane.
template <bool Wide>
TRV_AVX2 inline __m256i samples8(const std::uint8_t* base, __m256i index) {
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    if constexpr (Wide) {
        // The lane of an insert must be a constant: the eight are written out.
        const auto load = [&](int j) { return loadS16(base + std::ptrdiff_t{at[j]} * 2); };
        return _mm256_cvtepi16_epi32(words8(load));
    } else {
        const auto load = [&](int j) { return static_cast<int>(base[at[j]]); };
        __m128i v = _mm_cvtsi32_si128(load(0));
        v = _mm_insert_epi8(v, load(1), 1);
        v = _mm_insert_epi8(v, load(2), 2);
        v = _mm_insert_epi8(v, load(3), 3);
        v = _mm_insert_epi8(v, load(4), 4);
        v = _mm_insert_epi8(v, load(5), 5);
        v = _mm_insert_epi8(v, load(6), 6);
        v = _mm_insert_epi8(v, load(7), 7);
        return _mm256_cvtepi8_epi32(v);
    }
}

template <bool Wide, bool Stereo, bool Interp>
TRV_AVX2 void avx2Loop(Voice& voice, const std::uint8_t* data, std::int32_t* out, int n, int a, int b, int step) {
    if (!suitsVectors<Stereo>(voice, n, a, b, step)) {
        mixLoop<Wide, Stereo, Interp, false>(voice, data, out, n, a, b, step);
        return;
    }
    const std::uint8_t* base = data + std::ptrdiff_t{voice.position} * (Wide ? 2 : 1);
    const auto first = static_cast<std::int32_t>(vectorFirst<Stereo>(a, b) & 0xFFFF);
    const std::int32_t second = a & 0xFFFF;
    const __m256i factors = Stereo ? _mm256_set_epi32(second, first, second, first, second, first, second, first)
                                   : _mm256_set1_epi32(first);
    __m256i atv = _mm256_add_epi32(_mm256_set1_epi32(voice.fraction),
                                   _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256i step8 = _mm256_set1_epi32(8 * step);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256i s;
        if constexpr (Interp) {
            const __m256i x = pairs8<Wide>(base, _mm256_srai_epi32(atv, 16));
            s = _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16);
            const __m256i next = _mm256_srai_epi32(x, 16);
            const __m256i f = _mm256_and_si256(atv, _mm256_set1_epi32(0xFFFF));
            const __m256i g = _mm256_sub_epi32(_mm256_set1_epi32(0x10000), f);
            s = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(g, s), _mm256_mullo_epi32(f, next)), 16);
        } else {
            s = samples8<Wide>(base, _mm256_srai_epi32(atv, 16));
        }
        if constexpr (!Wide) s = _mm256_slli_epi32(s, 8);
        if constexpr (Stereo) {
            // Within each 128-bit half: frames (0,1) and (2,3) of that half.
            const __m256i p01 = _mm256_madd_epi16(_mm256_shuffle_epi32(s, 0x50), factors);
            const __m256i p23 = _mm256_madd_epi16(_mm256_shuffle_epi32(s, 0xFA), factors);
            auto* o = reinterpret_cast<__m256i*>(out + 2 * k);
            _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_permute2x128_si256(p01, p23, 0x20)));
            _mm256_storeu_si256(o + 1,
                                _mm256_add_epi32(_mm256_loadu_si256(o + 1), _mm256_permute2x128_si256(p01, p23, 0x31)));
        } else {
            auto* o = reinterpret_cast<__m256i*>(out + k);
            _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_madd_epi16(s, factors)));
        }
        atv = _mm256_add_epi32(atv, step8);
    }
    plainFrom<Wide, Stereo, Interp>(voice, data, out, n, a, b, step, k);
}

#endif  // TRV_MIX_X86

// A table like kLoops with the unfiltered entries taken from `Vector`.
template <template <bool, bool, bool> class Vector, std::size_t... I>
constexpr std::array<Loop, 16> tableOf(std::index_sequence<I...>) {
    return {((I & 8) && (I & 1) ? kLoops[I] : Vector<(I & 2) != 0, (I & 4) != 0, (I & 1) != 0>::loop)...};
}

#ifdef TRV_MIX_X86
template <bool Wide, bool Stereo, bool Interp>
struct Sse2 {
    static constexpr Loop loop = &sse2Loop<Wide, Stereo, Interp>;
};
template <bool Wide, bool Stereo, bool Interp>
struct Avx2 {
    static constexpr Loop loop = &avx2Loop<Wide, Stereo, Interp>;
};
constexpr std::array<Loop, 16> kSse2Loops = tableOf<Sse2>(std::make_index_sequence<16>{});
constexpr std::array<Loop, 16> kAvx2Loops = tableOf<Avx2>(std::make_index_sequence<16>{});
#endif

}  // namespace

bool loopSetAvailable(LoopSet set) {
    switch (set) {
    case LoopSet::Plain: return true;
#ifdef TRV_MIX_X86
    case LoopSet::Sse2: return true;
    case LoopSet::Avx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

const std::array<Loop, 16>& loopsOf(LoopSet set) {
#ifdef TRV_MIX_X86
    if (set == LoopSet::Avx2 && loopSetAvailable(set)) return kAvx2Loops;
    if (set != LoopSet::Plain) return kSse2Loops;
#endif
    return kLoops;
}

const std::array<Loop, 16>& fastLoops() {
    // Chosen once; the processor does not change under a running program.
    static const std::array<Loop, 16>& chosen =
        loopsOf(loopSetAvailable(LoopSet::Avx2) ? LoopSet::Avx2 : LoopSet::Sse2);
    return chosen;
}

}  // namespace trv::mix
