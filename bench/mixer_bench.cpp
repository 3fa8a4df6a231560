// Throughput of the software mixer: ticks of looping voices rendered and
// converted, per output format and interpolation.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mixer/convert.h"
#include "mixer/driver_layer.h"
#include "mixer/mix_fast.h"
#include "mixer/mixer.h"
#include "mixer/software_ops.h"
#include "model/flags.h"

namespace {

using namespace trv;

// Starts from softwareMixerOps and replaces Open, Close and WriteBuffer, so opening the driver
// only sets up the mixer and no device or file adds its cost to the measurement.
std::unique_ptr<DriverDescriptor> nullDriver() {
    auto d = std::make_unique<DriverDescriptor>();
    d->name = "null";
    d->ops = softwareMixerOps();
    d->ops.Open = [](DriverDescriptor&, DriverLayer& layer, Options& o) { return layer.openMixer(o); };
    d->ops.Close = [](DriverDescriptor&, DriverLayer& layer) { layer.closeMixer(); };
    d->ops.WriteBuffer = [](DriverDescriptor&, DriverLayer& layer, int) {
        // Consumes the finished tick; DoNotOptimize keeps the compiler from dropping work whose
        // result nobody reads.
        benchmark::DoNotOptimize(layer.takeOutput());
    };
    return d;
}

std::unique_ptr<Patch> loopPatch(int number, bool wide) {
    auto p = std::make_unique<Patch>();
    p->number = number;
    p->mode = patchmode::Loop | (wide ? patchmode::Bits16 : 0);
    const int samples = 20000;
    // length and the loop points count bytes, not samples: a 16-bit patch has length 40000 and
    // loops from 10000 to 40000, an 8-bit one loops from 5000 to 20000.
    p->length = samples * (wide ? 2 : 1);
    p->loopStart = p->length / 4;
    p->loopEnd = p->length;
    p->baseRate = 8363;
    // The 8 bytes past length are filled like the rest, so a read slightly beyond the loop end
    // still finds initialised data.
    p->data.resize(static_cast<std::size_t>(p->length) + 8);
    for (std::size_t i = 0; i < p->data.size(); ++i) p->data[i] = static_cast<std::uint8_t>(i * 37);
    return p;
}

// range(0): output format bits; range(1): player flags; range(2): voices.
void renderTicks(benchmark::State& state) {
    Options options;
    options.driver = "null";
    options.outputFormat = static_cast<int>(state.range(0));
    options.flags = static_cast<int>(state.range(1));
    DriverLayer layer;
    layer.registerDriver(nullDriver());
    if (layer.openDriver(&options) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    const int voices = static_cast<int>(state.range(2));
    // Odd patch numbers are 16-bit and even ones 8-bit, so a run with several voices exercises
    // both sample widths.
    for (int i = 0; i < voices; ++i) layer.storePatch(loopPatch(i, i % 2));
    layer.uploadPatches();
    layer.openVoices(voices);
    for (int ch = 0; ch < voices; ++ch) {
        layer.startNote(ch, 1, ch, 40 + ch * 3, 0, 0, 0, true);
        layer.setChannelVolume(ch, 48);
        layer.setChannelPan(ch, ch * 30 - 100);
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        layer.mixAndWrite();
        frames += layer.mixer()->tickLength();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    layer.closeDriver();
}

// Arguments run format, flags, voices. The first row is the baseline, the next three each change
// one argument, and the last, with zero voices, shows what a tick costs without any voice to mix.
BENCHMARK(renderTicks)
    ->Args({0, flags::Interpolate, 8})
    ->Args({0, 0, 8})
    ->Args({outfmt::Mono, flags::Interpolate, 8})
    ->Args({0, flags::Interpolate, 32})
    ->Args({0, flags::Interpolate, 0});

// One mixing loop on its own: a tick of 882 frames of one voice, again and
// again over a 20000-sample stretch of noise. range(0): loop set (0 plain,
// 1 SSE2, 2 AVX2); range(1): table index (bit 0 interpolation, 1 16-bit,
// 2 stereo, 3 filter); range(2): step in 1/65536 samples per frame.
void mixLoopAlone(benchmark::State& state) {
    const auto set = static_cast<mix::LoopSet>(state.range(0));
    // Checked before the table is used, because running an AVX2 loop on a processor without AVX2
    // would end in an illegal instruction.
    if (!mix::loopSetAvailable(set)) {
        state.SkipWithError("loop set not available here");
        return;
    }
    const auto index = static_cast<std::size_t>(state.range(1));
    const int step = static_cast<int>(state.range(2));
    const mix::Loop loop = mix::loopsOf(set)[index];
    const bool wide = index & 2, stereo = index & 4;
    const int frames = 882;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(20000 * (wide ? 2 : 1) + 8));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    std::vector<std::int32_t> out(static_cast<std::size_t>(frames * (stereo ? 2 : 1)));
    Voice voice;
    voice.flags = mixflag::Sampled | static_cast<int>(index);
    voice.cutoff = 100;
    voice.c0 = 3000;
    voice.c1 = 1500;
    voice.c2 = -500;
    // Source samples reserved for one tick, with 2 to spare. A step of 0x14000 is 1.25 samples per
    // frame, so 882 frames advance 1102 whole samples and span is 1104.
    const std::int64_t span = (std::int64_t{step} * frames >> 16) + 2;
    std::int64_t voiceFrames = 0;
    for (auto _ : state) {
        loop(voice, data.data(), out.data(), frames, 700, 500, step);
        const std::int64_t next = voice.position + (std::int64_t{step} * frames >> 16);
        // Restarts at 0 as soon as another tick would not fit in the 20000 samples. With span
        // 1104, next = 18734 is kept (19838 is below 20000), while 19836 gives 20940 and goes back
        // to 0.
        voice.position = next + span < 20000 ? static_cast<int>(next) : 0;
        benchmark::DoNotOptimize(out.data());
        voiceFrames += frames;
    }
    state.counters["voice-frames/s"] =
        benchmark::Counter(static_cast<double>(voiceFrames), benchmark::Counter::kIsRate);
}

// Registers 3 * 16 = 48 runs at 1.25 samples per frame, then six more with index 5, which has bits
// 0 and 2 set: interpolated 8-bit stereo.
void allLoops(benchmark::internal::Benchmark* b) {
    for (int set = 0; set < 3; ++set)
        for (int index = 0; index < 16; ++index) b->Args({set, index, 0x14000});
    // A step of several samples per frame (high notes at a low rate) and a slow one.
    b->Args({0, 5, 0x3A000})->Args({1, 5, 0x3A000})->Args({2, 5, 0x3A000});
    b->Args({0, 5, 0x3000})->Args({1, 5, 0x3000})->Args({2, 5, 0x3000});
}
BENCHMARK(mixLoopAlone)->Apply(allLoops);

// The 16-bit output conversion of one stereo tick.
void convertTick(benchmark::State& state) {
    std::vector<std::int32_t> in(882 * 2);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int32_t>(i * 2654435761u);
    std::vector<std::uint8_t> out(in.size() * 2);
    std::int64_t values = 0;
    for (auto _ : state) {
        // The count is of single values, left and right together: 1764 per tick, each giving two
        // bytes of output.
        convert16(in.data(), out.data(), static_cast<int>(in.size()), 0);
        benchmark::DoNotOptimize(out.data());
        values += static_cast<std::int64_t>(in.size());
    }
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsRate);
}
BENCHMARK(convertTick);

}  // namespace
