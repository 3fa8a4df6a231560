// The sound-card driver over a device of the test's own: the ring of four
// buffers, what is handed over and when, the -D parameters and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/dart_driver.h"
#include "drivers/file_driver.h"
#include "mixer/driver_layer.h"
#include "mixer/output_fixture.h"
#include "platform/alsa_pcm.h"

namespace trv {
namespace {

using platform::PcmBuffer;
using platform::PcmRequest;
namespace pcmevent = platform::pcmevent;

// What the device saw, shared between the test and the device objects.
struct DeviceLog {
    std::mutex mutex;
    std::vector<PcmRequest> requests;
    std::vector<std::vector<std::uint8_t>> queued;   // each buffer's bytes, in order
    std::vector<int> entries;
    int closes = 0;
    int drains = 0;
    bool fail = false;                 // the device cannot be opened
    bool returnAtOnce = true;          // a buffer is played as soon as it is queued
    std::size_t recommended = 6000;
    platform::PcmBufferReturned returned;

    std::size_t queuedCount() {
        std::lock_guard lock(mutex);
        return queued.size();
    }
};

class FakeDevice final : public platform::PcmOutput {
public:
    explicit FakeDevice(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    std::size_t recommendedBytes() const override { return log_->recommended; }
    void queue(std::span<const PcmBuffer> buffers) override {
        for (const PcmBuffer& b : buffers) {
            {
                std::lock_guard lock(log_->mutex);
                log_->queued.emplace_back(b.data, b.data + b.bytes);
                log_->entries.push_back(b.entry);
            }
            if (log_->returnAtOnce) log_->returned(pcmevent::Played, b.entry, pcmevent::WriteComplete);
        }
    }
    void close() override {
        std::lock_guard lock(log_->mutex);
        ++log_->closes;
    }
    void drain() override {
        std::lock_guard lock(log_->mutex);
        ++log_->drains;
    }

private:
    std::shared_ptr<DeviceLog> log_;
};

platform::PcmOpener fakeOpener(std::shared_ptr<DeviceLog> log) {
    return [log](const PcmRequest& request, platform::PcmBufferReturned returned)
               -> std::unique_ptr<platform::PcmOutput> {
        log->requests.push_back(request);
        if (log->fail) return nullptr;
        log->returned = std::move(returned);
        return std::make_unique<FakeDevice>(log);
    };
}

// A layer with `file` and a `dart` on the fake device, opened by name with
// the given -D parameters: 44100 Hz, 16-bit stereo, one sounding voice.
struct DartFixture {
    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
    Options options;
    DriverLayer layer;
    int opened = 0;

    explicit DartFixture(std::vector<std::string> params, int outputFormat = 0, bool returnAtOnce = true) {
        log->returnAtOnce = returnAtOnce;
        layer.registerDriver(makeFileDriver());
        layer.registerDriver(makeDartDriver(fakeOpener(log)));
        layer.allocateMuteTable(64);
        options.driver = "dart";
        options.outputFormat = outputFormat;
        options.driverParams = std::move(params);
        opened = layer.openDriver(&options);
    }
    ~DartFixture() { layer.closeDriver(); }
    std::size_t queuedBytesAfterSilence() {
        std::size_t n = 0;
        for (std::size_t i = 2; i < log->queued.size(); ++i) n += log->queued[i].size();
        return n;
    }
};

// A sawtooth on channel 0, so that every tick has different bytes.
void startSound(DriverLayer& layer, int tempo) {
    std::vector<int> saw(3000);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<int>(i % 200) - 100;
    layer.storePatch(test::makePatch(0, saw, patchmode::Loop, 0, 3000));
    layer.uploadPatches();
    layer.openVoices(4);
    layer.setTempo(tempo);
    layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 50});
    layer.setChannelVolume(0, 64);
}

TEST(DartDriver, BufferParameterSetsTheSizeOfEveryBufferHandedOver) {
    struct Case {
        std::vector<std::string> params;
        std::size_t bytes;       // buffer size
        std::size_t requested;   // what the device is told (0: its recommendation is wanted)
    };
    const Case cases[] = {
        {{}, 16384, 16384},
        {{"buffer=4"}, 16384, 16384},
        {{"buffer=64"}, 16384, 16384},
        {{"buffer=8"}, 8192, 8192},
        {{"buffer=32"}, 32768, 32768},
        {{"buffer:8"}, 8192, 8192},
        {{"buffer=0"}, 6000, 0},      // the device's recommendation
        {{"buffer"}, 16384, 16384},   // no value: ignored
        {{"buffer=", "buffer=9"}, 9216, 9216},
    };
    constexpr std::size_t kTick = 882 * 2 * 2;   // 44100 Hz, tempo 125, 16-bit stereo
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.params));
        DartFixture f(c.params);
        ASSERT_EQ(f.opened, 0);
        ASSERT_EQ(f.log->requests.size(), 1u);
        EXPECT_EQ(f.log->requests[0].bufferBytes, c.requested);
        // Buffers 0 and 1 go to the device at open, whole and silent.
        ASSERT_EQ(f.log->queued.size(), 2u);
        EXPECT_EQ(f.log->entries, (std::vector<int>{0, 1}));
        for (const auto& b : f.log->queued) {
            EXPECT_EQ(b.size(), c.bytes);
            EXPECT_EQ(static_cast<std::size_t>(std::count(b.begin(), b.end(), 0)), c.bytes);
        }
        startSound(f.layer, 125);
        for (int tick = 0; tick < 60; ++tick) f.layer.mixAndWrite();
        ASSERT_GT(f.log->queued.size(), 3u);
        // A buffer goes when the next tick no longer fits: it holds as many
        // whole ticks as fit, and the ring goes round from buffer 2.
        for (std::size_t i = 2; i < f.log->queued.size(); ++i) {
            EXPECT_EQ(f.log->queued[i].size(), (c.bytes / kTick) * kTick) << i;
            EXPECT_EQ(f.log->entries[i], static_cast<int>(i % 4)) << i;
        }
    }
}

TEST(DartDriver, HandsOverExactlyTheTicksTheMixerRendered) {
    struct Case {
        const char* name;
        std::vector<std::string> params;
        int tempo;
    };
    const Case cases[] = {
        {"ticks that fit", {"buffer=8"}, 125},
        {"ticks larger than a buffer", {"buffer=8"}, 32},   // 3445 frames: 13780 bytes
        {"recommended size", {"buffer=0"}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DartFixture f(c.params);
        ASSERT_EQ(f.opened, 0);
        startSound(f.layer, c.tempo);

        test::OutputFixture reference(0, 16, 0);
        startSound(reference.layer, c.tempo);
        for (int tick = 0; tick < 40; ++tick) {
            f.layer.mixAndWrite();
            reference.layer.mixAndWrite();
        }
        std::vector<std::uint8_t> played;
        for (std::size_t i = 2; i < f.log->queued.size(); ++i) {
            EXPECT_LE(f.log->queued[i].size(), f.log->queued[0].size());
            played.insert(played.end(), f.log->queued[i].begin(), f.log->queued[i].end());
        }
        const auto& expected = reference.driver->written;
        // What is still in the buffer being filled has not been handed over.
        ASSERT_GT(played.size(), 0u);
        ASSERT_LE(played.size(), expected.size());
        EXPECT_LE(expected.size() - played.size(), f.log->queued[0].size());
        EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
        EXPECT_NE(std::count(played.begin(), played.end(), 0), static_cast<std::ptrdiff_t>(played.size()));

        // At the natural end the rest goes over too, and the device is told
        // to play it out.
        f.layer.drainOutput();
        EXPECT_EQ(f.log->drains, 1);
        played.clear();
        for (std::size_t i = 2; i < f.log->queued.size(); ++i)
            played.insert(played.end(), f.log->queued[i].begin(), f.log->queued[i].end());
        EXPECT_TRUE(played == expected);
    }
}

TEST(DartDriver, ParametersChooseTheDeviceAndItsSharing) {
    struct Case {
        std::vector<std::string> params;
        int device;
        bool shared;
    };
    const Case cases[] = {
        {{}, 0, false},
        {{"sharing=N"}, 0, false},
        {{"sharing=yes"}, 0, true},            // only the first character counts
        {{"sharing=y"}, 0, true},
        {{"sharing=no", "device=1"}, 1, false},
        {{"device:2", "sharing:Y"}, 2, true},
        {{"volume=3", "device=3"}, 3, false},  // unknown names are ignored
        {{"device=1", "", "device=3"}, 1, false},   // the list ends at an empty entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.params));
        DartFixture f(c.params);
        ASSERT_EQ(f.log->requests.size(), 1u);
        EXPECT_EQ(f.log->requests[0].device, c.device);
        EXPECT_EQ(f.log->requests[0].shared, c.shared);
    }
}

TEST(DartDriver, OutputFormatBecomesTheDevicesSampleFormat) {
    using platform::PcmSampleFormat;
    struct Case {
        int outputFormat, resolution;
        PcmSampleFormat format;
        int channels;
        std::uint8_t silence0, silence1;   // the silent buffers' byte pattern
    };
    const Case cases[] = {
        {0, 16, PcmSampleFormat::S16LE, 2, 0, 0},
        {outfmt::Mono, 16, PcmSampleFormat::S16LE, 1, 0, 0},
        {outfmt::Unsigned, 16, PcmSampleFormat::U16LE, 2, 0x00, 0x80},
        {outfmt::Mono | outfmt::Unsigned, 8, PcmSampleFormat::U8, 1, 0x80, 0x80},
        {0, 8, PcmSampleFormat::S8, 2, 0, 0},
        {outfmt::Mono, 0, PcmSampleFormat::MuLaw, 1, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<DeviceLog>();
        DriverLayer layer;
        layer.registerDriver(makeDartDriver(fakeOpener(log)));
        Options options;
        options.driver = "dart";
        options.outputFormat = c.outputFormat;
        options.resolution = c.resolution;
        options.frequency = 22050;
        ASSERT_EQ(layer.openDriver(&options), 0);
        ASSERT_EQ(log->requests.size(), 1u);
        EXPECT_EQ(log->requests[0].format, c.format);
        EXPECT_EQ(log->requests[0].channels, c.channels);
        EXPECT_EQ(log->requests[0].rate, 22050);
        ASSERT_EQ(log->queued.size(), 2u);
        for (const auto& buffer : log->queued) {
            for (std::size_t i = 0; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], i % 2 ? c.silence1 : c.silence0) << i;
        }
        layer.closeDriver();
    }
}

TEST(DartDriver, DeviceNumbersNameAlsaDevices) {
    EXPECT_EQ(platform::alsaDeviceName(0, false), "default");
    EXPECT_EQ(platform::alsaDeviceName(0, true), "default");
    EXPECT_EQ(platform::alsaDeviceName(1, false), "plughw:0");
    EXPECT_EQ(platform::alsaDeviceName(3, false), "plughw:2");
    EXPECT_EQ(platform::alsaDeviceName(2, true), "plug:'dmix:1'");
    EXPECT_EQ(platform::alsaDeviceName(-1, false), "");
}

TEST(DartDriver, WaitsForAPlayedBufferBeforeHandingOverAnother) {
    // Buffers of 8192 bytes hold two ticks; none comes back by itself.
    DartFixture f({"buffer=8"}, 0, false);
    ASSERT_EQ(f.opened, 0);
    startSound(f.layer, 125);
    for (int tick = 0; tick < 4; ++tick) f.layer.mixAndWrite();
    // Ticks 1-2 filled buffer 2, tick 3 handed it over (the one free
    // buffer) and went into buffer 3 with tick 4.
    ASSERT_EQ(f.log->queuedCount(), 3u);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        f.layer.mixAndWrite();   // tick 5 must hand over buffer 3
        done = true;
    });
    // Neither of these counts as a played buffer.
    f.log->returned(pcmevent::Played, 0, pcmevent::StreamError);
    f.log->returned(1234, 0, pcmevent::WriteComplete | pcmevent::StreamError);
    f.log->returned(pcmevent::Played, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done);
    EXPECT_EQ(f.log->queuedCount(), 3u);
    // An underrun report does: the device has finished with the buffer.
    f.log->returned(pcmevent::Underrun, 0, pcmevent::WriteComplete | pcmevent::StreamError);
    writer.join();
    EXPECT_EQ(f.log->queuedCount(), 4u);
    EXPECT_EQ(f.log->entries.back(), 3);
}

TEST(DartDriver, ADeviceThatCannotBeOpenedFailsTheOpen) {
    auto log = std::make_shared<DeviceLog>();
    log->fail = true;
    DriverLayer layer;
    layer.registerDriver(makeFileDriver());
    layer.registerDriver(makeDartDriver(fakeOpener(log)));
    Options options;
    options.driver = "dart";
    EXPECT_EQ(layer.openDriver(&options), drv::DeviceFailure);
    options.driver.clear();
    EXPECT_EQ(layer.openDriver(&options), drv::NoneFound);
    EXPECT_EQ(log->requests.size(), 2u);
    EXPECT_TRUE(log->queued.empty());
    EXPECT_EQ(layer.selected(), nullptr);
}

TEST(DartDriver, ProbingFindsItAndCloseStopsTheDevice) {
    auto log = std::make_shared<DeviceLog>();
    DriverLayer layer;
    layer.registerDriver(makeFileDriver());
    layer.registerDriver(makeDartDriver(fakeOpener(log)));
    Options options;
    ASSERT_EQ(layer.openDriver(&options), 0);
    EXPECT_EQ(options.driver, "dart");
    EXPECT_EQ(log->closes, 0);
    layer.closeDriver();
    EXPECT_EQ(log->closes, 1);
}

}  // namespace
}  // namespace trv
