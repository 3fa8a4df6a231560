/*
 * Lets tests check exact output bytes and sample values without a sound device. OutputFixture
 * fills the options, registers the driver and opens the layer; after that, output handed to the
 * WriteBuffer hook is copied into the driver's vectors. makePatch and sampleOf are counterparts:
 * one encodes sample values into patch bytes and the other decodes them as signed numbers, so
 * tests count in samples while Patch counts in bytes.
 */
#pragma once
// A driver layer with one software-mixed test driver that keeps every tick
// it is given, and helpers to build patches.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixer/driver_layer.h"
#include "mixer/mixer.h"
#include "mixer/software_ops.h"
#include "mixer/voices.h"
#include "model/options.h"

namespace trv::test {

struct CaptureDriver : DriverDescriptor {
    std::vector<std::uint8_t> written;
    std::vector<int> writes;   // byte count of each WriteBuffer
};

inline std::unique_ptr<CaptureDriver> makeCaptureDriver(std::string name = "capture") {
    auto d = std::make_unique<CaptureDriver>();
    d->name = std::move(name);
    d->description = "capture";
    d->ops = softwareMixerOps();
    d->ops.Open = [](DriverDescriptor&, DriverLayer& layer, Options& o) { return layer.openMixer(o); };
    d->ops.Close = [](DriverDescriptor&, DriverLayer& layer) { layer.closeMixer(); };
    // The cast holds because this hook is set only on the CaptureDriver built here. Bytes are
    // appended, so written joins all ticks and writes gives the boundaries between them.
    d->ops.WriteBuffer = [](DriverDescriptor& desc, DriverLayer& layer, int bytes) {
        auto& self = static_cast<CaptureDriver&>(desc);
        const std::uint8_t* data = layer.takeOutput();
        self.writes.push_back(bytes);
        self.written.insert(self.written.end(), data, data + bytes);
    };
    return d;
}

// 8-bit or 16-bit patch from sample values.
inline std::unique_ptr<Patch> makePatch(int number, const std::vector<int>& samples, int mode = 0,
                                        int loopStart = 0, int loopEnd = 0, int baseRate = 8363) {
    auto p = std::make_unique<Patch>();
    p->number = number;
    p->mode = mode;
    const int width = (mode & patchmode::Bits16) ? 2 : 1;
    // Lengths and loop points are bytes: 1000 16-bit samples looped from 100 to 200 give length
    // 2000 and loop 400 minus 200, with 8 zero bytes after the data.
    p->length = static_cast<int>(samples.size()) * width;
    p->loopStart = loopStart * width;
    p->loopEnd = loopEnd * width;
    p->baseRate = baseRate;
    p->data.assign(static_cast<std::size_t>(p->length) + 8, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (width == 2) {
            // Low byte first, in two's complement: -2 becomes 0xFFFE and is stored as FE FF.
            const auto v = static_cast<std::uint16_t>(samples[i]);
            p->data[2 * i] = v & 0xFF;
            p->data[2 * i + 1] = v >> 8;
        } else {
            p->data[i] = static_cast<std::uint8_t>(samples[i]);
        }
    }
    return p;
}

inline int sampleOf(const Patch& p, int index) {
    if (p.mode & patchmode::Bits16)
        return static_cast<std::int16_t>(p.data[2 * index] | (p.data[2 * index + 1] << 8));
    return static_cast<std::int8_t>(p.data[index]);
}

// An open layer with the capture driver selected.
struct OutputFixture {
    // Declared before layer, which is given its address, so it is destroyed after it.
    Options options;
    DriverLayer layer;
    CaptureDriver* driver = nullptr;

    explicit OutputFixture(int outputFormat = 0, int resolution = 16, int flags = 0) {
        options.outputFormat = outputFormat;
        options.resolution = resolution;
        options.flags = flags;
        options.driver = "capture";
        auto d = makeCaptureDriver();
        // Taken before the move, which leaves d null; the layer owns the driver from then on.
        driver = d.get();
        layer.registerDriver(std::move(d));
        layer.allocateMuteTable(64);
        open_ = layer.openDriver(&options);
    }
    int openResult() const { return open_; }
    Mixer& mixer() { return *layer.mixer(); }
    // The channel must hold a voice, as the index is not checked here.
    Voice& voice(int channel) {
        return layer.voices()->voices()[static_cast<std::size_t>(layer.voices()->voiceOf(channel))];
    }

private:
    int open_ = 0;
};

}  // namespace trv::test
