#include "player/envelope.h"

#include <algorithm>
#include <cstdlib>
#include <numbers>

#include "mixer/channel_requests.h"
#include "model/flags.h"
#include "player/tables.h"

namespace trv {

std::span<const EnvelopePoint> envelopePoints(const Envelope& env, const std::vector<EnvelopePoint>& points) {
    const std::size_t n = std::min(points.size(), static_cast<std::size_t>(std::max(0, env.pointCount)));
    return {points.data(), n};
}

int envelopeValue(std::span<const EnvelopePoint> points, int position) {
    if (points.empty()) return 64;
    const EnvelopePoint& last = points.back();
    if (position >= last.x) return last.y;
    std::size_t i = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (points[k].x <= position) i = k;
    if (i + 1 >= points.size()) return points[i].y;
    const int x0 = points[i].x, x1 = points[i + 1].x;
    const int y0 = points[i].y, y1 = points[i + 1].y;
    // Points out of order in a damaged file give no slope: hold the value.
    if (x1 <= x0) return y0;
    return static_cast<int>(y0 + static_cast<std::int64_t>(y1 - y0) * (position - x0) / (x1 - x0));
}

EnvelopeEnd advanceEnvelope(const Envelope& env, std::span<const EnvelopePoint> points,
                            std::uint16_t& position, bool released, int playerFlags) {
    if (position != 0xFFFF) ++position;
    if (!(env.flags & env::On) || points.empty()) return EnvelopeEnd::None;
    const int count = static_cast<int>(points.size());
    auto x = [&](int i) { return static_cast<int>(points[static_cast<std::size_t>(i)].x); };
    auto valid = [&](int i) { return i >= 0 && i < count; };
    const bool sustain = (env.flags & env::Sustain) != 0;
    const bool loops = (env.flags & env::Loop) && valid(env.loopStart) && valid(env.loopEnd);
    int pos = position;

    if (!(playerFlags & flags::SustainLoops)) {
        // Fast Tracker II: the envelope holds at the sustain point until key off.
        if (!released && sustain && valid(env.sustainPoint) && pos > x(env.sustainPoint)) pos = x(env.sustainPoint);
        const bool sustainIsLoopEnd = released && sustain && env.sustainPoint == env.loopEnd;
        if (loops && pos >= x(env.loopEnd) && !sustainIsLoopEnd) pos = x(env.loopStart);
    } else if (!released && sustain) {
        // Impulse Tracker: sustain loop between the sustain point and the sustain end.
        if (valid(env.sustainPoint) && valid(env.sustainEnd) && pos >= x(env.sustainEnd)) pos = x(env.sustainPoint);
    } else if (loops && pos >= x(env.loopEnd)) {
        pos = x(env.loopStart);
    }
    position = static_cast<std::uint16_t>(pos);

    if (pos > x(count - 1)) {
        if (points.back().y == 0) return EnvelopeEnd::Cut;
        return (playerFlags & flags::EnvelopeEndFades) ? EnvelopeEnd::Fade : EnvelopeEnd::None;
    }
    return EnvelopeEnd::None;
}

int finalVolume(const FinalVolumeInput& in) {
    const int m = std::max(1, in.maxVolume);
    const std::int64_t a = ((static_cast<std::int64_t>(in.volume) * in.fadeout) & ~std::int64_t{63}) / m;
    // b: envelope, channel and global volume, 64 x 64 at full scale. A
    // global volume whose range is not 64 is brought to that scale in the
    // same division.
    std::int64_t b;
    if (!(in.playerFlags & flags::VolumeScaledAtSet)) {
        const std::int64_t e = static_cast<std::int64_t>(in.envelope) * in.globalVolume;
        b = in.channelVolume * e / std::max(1, in.maxGlobalVolume);
    } else {
        const std::int64_t e = static_cast<std::int64_t>(in.channelVolume) * 64;
        b = in.envelope * e / 64;
    }
    const auto product = static_cast<std::uint32_t>(static_cast<std::uint32_t>(b) * static_cast<std::uint32_t>(a));
    return static_cast<int>(product >> 20);
}

int finalPan(int notePan, int panEnvelope, int channelPan, bool dynamicPan) {
    int q = 128;
    if (dynamicPan) q = notePan + ((panEnvelope - 32) * (128 - std::abs(notePan - 128))) / 32;
    // A note pan at the centre and a pan envelope at its top reach 256: kept
    // within the pan range so the event word's field does not overflow.
    return std::clamp(channelPan + ((q - 128) * (128 - std::abs(channelPan - 128))) / 128, 0, 255);
}

int voicePan(int pan, int panAmplitude, bool mono, bool reversed) {
    if (mono) return 0;
    const int v = ((pan - 128) * panAmplitude) / 100;
    return reversed ? -v : v;
}

std::array<int, 3> filterCoefficients(int cutoff, int resonance, int rate) {
    // A two-pole low-pass: y = c0 x + c1 y1 + c2 y2. With fc the cutoff in
    // radians per output frame and d the damping (1 at resonance 0):
    //   e  = min((1 - d) fc, 2),  d' = (d - e) / fc,  f = 1 / fc^2,
    //   c0 = 1 / (d' + 1 + f),  c1 = (d' + 2f) c0,  c2 = -f c0.
    // Double precision (IEEE, so the same on every machine): at the lowest
    // cutoffs c1 + c2 comes within 1/3000 of 1, and the gain depends on
    // that difference.
    const double fc = 2.0 * std::numbers::pi * filterCutoffHz(cutoff) / std::max(1, rate);
    const double d = filterDamping(resonance) / 32768.0;
    const double e = std::min((1.0 - d) * fc, 2.0);
    const double dp = (d - e) / fc;
    const double f = 1.0 / (fc * fc);
    const double den = dp + 1.0 + f;
    const double unit = static_cast<double>(1 << kFilterCoefficientBits);
    return {static_cast<int>(unit / den), static_cast<int>(unit * (dp + 2.0 * f) / den),
            static_cast<int>(-unit * f / den)};
}

}  // namespace trv
