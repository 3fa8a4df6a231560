#pragma once
// Spectral measures of rendered PCM: the power at one frequency, the
// strongest frequency of a range and the share of a band in the whole.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace trv::test {

// The power of one frequency in the samples (Goertzel): |X(hz)|^2.
template <typename Sample>
double powerAt(const std::vector<Sample>& x, double hz, double rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const Sample v : x) {
        const double s = static_cast<double>(v) + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The strongest frequency between `low` and `high` Hz, to a tenth of a hertz.
template <typename Sample>
double dominantFrequency(const std::vector<Sample>& x, double rate, double low = 50, double high = 2000) {
    double best = low;
    double bestPower = -1;
    for (double hz = low; hz <= high; hz += 1) {
        const double p = powerAt(x, hz, rate);
        if (p > bestPower) bestPower = p, best = hz;
    }
    const double centre = best;
    for (double hz = centre - 1; hz <= centre + 1; hz += 0.1) {
        const double p = powerAt(x, hz, rate);
        if (p > bestPower) bestPower = p, best = hz;
    }
    return best;
}

// The share of the band [low, high] Hz in the power of the samples, in dB:
// the band's DFT bins against the whole spectrum (Parseval).
template <typename Sample>
double bandShareDb(const std::vector<Sample>& x, double rate, double low, double high) {
    const double n = static_cast<double>(x.size());
    double total = 0;
    for (const Sample v : x) total += static_cast<double>(v) * static_cast<double>(v);
    if (total <= 0) return -400;
    double band = 0;
    for (auto k = static_cast<long>(std::ceil(low * n / rate)); k <= static_cast<long>(high * n / rate); ++k)
        band += powerAt(x, static_cast<double>(k) * rate / n, rate);
    // Each bin of a real signal has its mirror above half the rate.
    return 10 * std::log10(2 * band / (n * total));
}

// Power in dB of one frequency against another.
template <typename Sample>
double relativeDb(const std::vector<Sample>& x, double rate, double hz, double reference) {
    return 10 * std::log10(powerAt(x, hz, rate) / powerAt(x, reference, rate));
}

}  // namespace trv::test
