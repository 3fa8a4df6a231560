// Throughput of the software mixer: ticks of looping voices rendered and
// converted, per output format and interpolation.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mixer/driver_layer.h"
#include "mixer/mixer.h"
#include "mixer/software_ops.h"
#include "model/flags.h"

namespace {

using namespace trv;

std::unique_ptr<DriverDescriptor> nullDriver() {
    auto d = std::make_unique<DriverDescriptor>();
    d->name = "null";
    d->ops = softwareMixerOps();
    d->ops.Open = [](DriverDescriptor&, DriverLayer& layer, Options& o) { return layer.openMixer(o); };
    d->ops.Close = [](DriverDescriptor&, DriverLayer& layer) { layer.closeMixer(); };
    d->ops.WriteBuffer = [](DriverDescriptor&, DriverLayer& layer, int) {
        benchmark::DoNotOptimize(layer.takeOutput());
    };
    return d;
}

std::unique_ptr<Patch> loopPatch(int number, bool wide) {
    auto p = std::make_unique<Patch>();
    p->number = number;
    p->mode = patchmode::Loop | (wide ? patchmode::Bits16 : 0);
    const int samples = 20000;
    p->length = samples * (wide ? 2 : 1);
    p->loopStart = p->length / 4;
    p->loopEnd = p->length;
    p->baseRate = 8363;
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

BENCHMARK(renderTicks)
    ->Args({0, flags::Interpolate, 8})
    ->Args({0, 0, 8})
    ->Args({outfmt::Mono, flags::Interpolate, 8})
    ->Args({0, flags::Interpolate, 32})
    ->Args({0, flags::Interpolate, 0});

}  // namespace
