#include "mixer/mixer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mixer/convert.h"
#include "mixer/gain.h"
#include "mixer/mix_loops.h"
#include "mixer/patch.h"
#include "mixer/ramp.h"
#include "mixer/result_codes.h"
#include "mixer/voices.h"
#include "model/flags.h"
#include "synth/fm.h"

namespace trv {

int Mixer::open(Options& options) {
    options_ = &options;
    if (open_) return 0;
    if (options.bufferCount <= 0) options.bufferCount = 1;
    try {
        const int buffers = std::min(options.bufferCount, kMaxBuffers);
        ring_.assign(static_cast<std::size_t>(buffers), std::vector<std::uint8_t>(kMixValues * 2, 0));
        mix_.assign(kMixValues, 0);
    } catch (const std::bad_alloc&) {
        ring_.clear();
        mix_.clear();
        return drv::OutOfMemory;
    }
    current_ = 0;
    tails_.clear();
    maxVoices_ = kMaxVoices;
    open_ = true;
    setup();
    return 0;
}

void Mixer::close() {
    ring_.clear();
    ring_.shrink_to_fit();
    mix_.clear();
    mix_.shrink_to_fit();
    open_ = false;
    options_ = nullptr;
}

void Mixer::setup() {
    const Options* opt = options_;
    if (!open_ || !opt) return;
    channels_ = (opt->outputFormat & outfmt::Mono) ? 1 : 2;
    bytes_ = trv::bytesPerSample(opt->resolution);
    computeTickLength();
    std::fill(mix_.begin(), mix_.end(), 0);
    tails_.clear();
}

void Mixer::setTempo(int bpm) {
    if (bpm <= 0) return;
    tempo_ = bpm;
    length_ = {};
}

void Mixer::setTickLength(TickLength length) {
    if (length.valid()) length_ = length;
}

void Mixer::computeTickLength() {
    const Options* opt = options_;
    if (!opt) return;
    // frames per tick = tickBase x rate / (100 x tempo), or x 0.00264 / tempo
    // with tick scaling, truncated as the trackers do: every tick of a tempo
    // has the same length, and a tempo that does not divide the rate plays
    // that fraction of a frame per tick faster. Worked out as an exact
    // fraction so that ticks which come out even are not cut by rounding.
    const auto base = static_cast<std::int64_t>(std::llround(std::clamp(opt->tickBase, 0.0, 1e5) * 1000));
    const std::int64_t rate = std::clamp(opt->frequency, 0, 1 << 22);
    // A length given as such is already the tick's (and at most 2^31 s over 2^31).
    const bool given =
        length_.valid() && length_.num < (std::int64_t{1} << 31) && length_.den < (std::int64_t{1} << 31);
    const std::int64_t numerator =
        given ? length_.num * rate : base * rate * ((opt->flags & flags::TickScaling) ? 264 : 1000);
    const std::int64_t denominator = given ? length_.den : std::int64_t{100000000} * std::max(tempo_, 1);
    tickLength_ = static_cast<int>(std::min<std::int64_t>(numerator / denominator, kMaxTickFrames));
    // A tick that does not fit the mix buffer gets a larger one.
    const auto need = static_cast<std::size_t>(tickLength_) * static_cast<std::size_t>(channels_);
    if (mix_.size() < need) mix_.resize(need, 0);
}

void Mixer::rampVoiceChange(Voice& voice, int newVolume, int newPan) {
    if (!open_ || voice.isFree() || (voice.flags & mixflag::Fm) || voice.volume == 0) return;
    // The share of the level that the change takes away fades out over
    // the next tick's first milliseconds, from where the voice is now.
    const int a = ((voice.pan + 128) * voice.volume >> 4) - ((newPan + 128) * newVolume >> 4);
    const int b = ((128 - voice.pan) * voice.volume >> 4) - ((128 - newPan) * newVolume >> 4);
    if (a == 0 && b == 0) return;
    if (tails_.size() >= kMaxTails) return;   // a flood of changes within one tick: the rest switch at once
    tails_.push_back(Tail{voice, a, b});
}

int Mixer::renderTick() {
    if (!open_ || !options_) return 0;
    mixTails();
    renderFm();
    auto all = voices_.voices();
    for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
        Voice& v = all[static_cast<std::size_t>(i)];
        if (v.isFree()) continue;
        if (v.period <= 0) {
            voices_.release(i, true);
            continue;
        }
        if (v.flags & mixflag::Fm) continue;   // sounded by the chip
        const int a = ((v.pan + 128) * v.volume) >> 4;
        const int b = ((128 - v.pan) * v.volume) >> 4;
        mixVoice(i, v, a, b);
    }
    return tickLength_ * channels_ * bytes_;
}

void Mixer::renderFm() {
    if (!fm_ || !fm_->active()) return;
    // Each FM channel sounds at its own voice's volume; a channel whose
    // voice has ended or moved on to a sample is keyed off and rings out
    // by its release rate, so the chip goes on running for it.
    auto all = voices_.voices();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        const Voice& v = all[static_cast<std::size_t>(i)];
        if (!v.isFree() && (v.flags & mixflag::Fm)) fm_->setVolume(i, v.volume);
        else fm_->keyOff(i);
    }
    fm_->render(mix_.data(), tickLength_, channels_ == 2);
}

void Mixer::mixVoice(int index, Voice& v, int a, int b) {
    const Patch* patch = voices_.patchOf(v);
    const PassEnd end = patch && !patch->isFm() ? mixFrames(v, *patch, a, b, 0, tickLength_) : PassEnd::Damaged;
    // A sample that ran out has already fallen to 0; a damaged voice is
    // silenced through the driver like any other.
    if (end != PassEnd::Going) voices_.release(index, end == PassEnd::Damaged);
}

void Mixer::mixTails() {
    // Each change fades out over the first few milliseconds of the tick:
    // the part of the voice's signal that the change took away plays on in
    // steps of falling level, so nothing is left behind as an offset.
    const int fade = std::min(fadeFrames(), tickLength_);
    for (Tail& t : tails_) {
        const Patch* patch = voices_.patchOf(t.voice);
        if (!patch || patch->isFm() || t.voice.period <= 0) continue;
        for (int from = 0; from < fade; from += kFadeStep) {
            const int left = fade - from;
            const int a = static_cast<int>(static_cast<std::int64_t>(t.a) * left / fade);
            const int b = static_cast<int>(static_cast<std::int64_t>(t.b) * left / fade);
            if (mixFrames(t.voice, *patch, a, b, from, std::min(kFadeStep, left)) != PassEnd::Going) break;
        }
    }
    tails_.clear();
}

int Mixer::fadeFrames() const {
    const int rate = options_ ? options_->frequency : 0;
    return std::max(1, static_cast<int>(static_cast<std::int64_t>(std::max(rate, 0)) * kFadeMicroseconds / 1000000));
}

Mixer::PassEnd Mixer::mixFrames(Voice& v, const Patch& patch, int a, int b, int frame, int count) {
    const bool wide = v.flags & mixflag::Bits16;
    const int width = wide ? 2 : 1;
    const int loopStart = patch.loopStart / width;
    const int loopEnd = patch.loopEnd / width;
    // Every index a pass reads lies between the position, the end and the
    // loop points, plus one for interpolation.
    std::int64_t step64 = static_cast<std::int64_t>(v.frequencyNumerator) * 65536 / v.period;
    step64 = std::min(step64, kMaxStep);
    int step = static_cast<int>(step64);
    if (v.flags & mixflag::Backwards) step = -step;
    const std::uint8_t* data = patch.data.data();
    const mix::Loop loop = mix::loopFor(v);
    std::int32_t* out = mix_.data();
    int remaining = count;
    int idlePasses = 0;
    while (remaining > 0) {
        std::int64_t n;
        if (step == 0) {
            n = remaining;   // a voice without pitch holds its sample
        } else if ((step > 0 && v.end < v.position) || (step < 0 && v.end > v.position)) {
            n = 0;
        } else {
            n = ((static_cast<std::int64_t>(v.end) - v.position) * 65536 - v.fraction) / step + 1;
            n = std::max<std::int64_t>(n, 0);
        }
        n = std::min<std::int64_t>(n, remaining);
        const int frames = static_cast<int>(n);
        // A pass reads forward from the position up to the end, or backward
        // from the position down to the end (the loop start), and one
        // sample beyond for interpolation; anything else is a damaged voice.
        const int lowest = step >= 0 ? v.position : v.end;
        const int top = step >= 0 ? v.end : v.position;
        if (frames > 0 && (lowest < 0 || (static_cast<std::int64_t>(top) + 2) * width >
                                             static_cast<std::int64_t>(patch.data.size()))) {
            return PassEnd::Damaged;
        }
        if (frames > 0 && (a != 0 || b != 0)) {
            std::int32_t* last = out + static_cast<std::ptrdiff_t>(frame + frames - 1) * channels_;
            const std::int32_t before0 = last[0];
            const std::int32_t before1 = channels_ == 2 ? last[1] : 0;
            loop(v, data, out + static_cast<std::ptrdiff_t>(frame) * channels_, frames, a, b, step);
            v.lastLeft = mix::wrapAdd(last[0], -before0);
            v.lastRight = channels_ == 2 ? mix::wrapAdd(last[1], -before1) : 0;
        }
        frame += frames;
        const std::int64_t advanced = v.fraction + static_cast<std::int64_t>(step) * frames;
        v.position += static_cast<int>(advanced >> 16);
        v.fraction = static_cast<int>(advanced & 0xFFFF);
        remaining -= frames;
        if (remaining == 0) break;

        // The end position is reached.
        idlePasses = frames == 0 ? idlePasses + 1 : 0;
        v.flags ^= v.flipMask;
        if (v.flags == 0 || loopStart >= loopEnd) {
            // The sample has run out: its last value, which it would
            // otherwise hold as a step, falls to 0 within the fade.
            const int rest = tickLength_ - frame;
            mix::rampToZero(out + static_cast<std::ptrdiff_t>(frame) * channels_, std::min(rest, fadeFrames()), channels_,
                            v.lastLeft, v.lastRight);
            v.lastLeft = v.lastRight = 0;
            return PassEnd::Ended;
        }
        if (v.flipMask != 0) {
            // Ping-pong: turn around and go on from the frame before the
            // turning one, so that the turning frame is not played twice.
            step = -step;
            const std::int64_t back = v.fraction + 2 * static_cast<std::int64_t>(step);
            v.position += static_cast<int>(back >> 16);
            v.fraction = static_cast<int>(back & 0xFFFF);
            v.end = step > 0 ? loopEnd : loopStart;
        } else {
            const int length = loopEnd - loopStart;
            v.position -= length;
            if (v.position > v.end) v.position -= ((v.position - v.end + length - 1) / length) * length;
        }
        if (idlePasses >= 2) {
            // A step far longer than the loop: restart the loop at its end
            // so that the next pass plays at least one frame.
            v.position = v.end;
            v.fraction = 0;
            idlePasses = 0;
        }
    }
    return PassEnd::Going;
}

const std::uint8_t* Mixer::takeOutput() {
    if (!open_ || ring_.empty() || !options_) return nullptr;
    const Options& opt = *options_;
    const Converter convert = converterFor(opt.resolution);
    current_ = (current_ + 1) % static_cast<int>(ring_.size());
    auto& buffer = ring_[static_cast<std::size_t>(current_)];
    const int values = tickLength_ * channels_;
    const auto bytes = static_cast<std::size_t>(values) * 2;
    if (buffer.size() < bytes) buffer.resize(bytes, 0);
    applyGain(mix_.data(), values, opt.gainDb);
    convert(mix_.data(), buffer.data(), values, opt.outputFormat);
    computeTickLength();
    std::fill_n(mix_.begin(), static_cast<std::ptrdiff_t>(tickLength_) * channels_, 0);
    return buffer.data();
}

}  // namespace trv
