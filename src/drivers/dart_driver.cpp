// The sound-card driver. The main thread fills one of four device buffers
// with the converted output of successive ticks and hands it to the device
// when the next tick no longer fits; the device plays the buffers in order
// on a thread of its own and hands each one back once played. At open two
// silent buffers are queued, buffer 2 is being filled and buffer 3 is free;
// from then on a buffer is handed over only when the free count allows it,
// so the main thread never writes into a buffer the device still holds.
//
// Where the device calls of the OS/2 multimedia system went, ours go to
// the device layer in platform/ (ALSA, see alsa_pcm.cpp):
//   open device + set up mixer   -> openAlsaPcm (device number and sharing
//                                   pick the ALSA device; format, rate and
//                                   channels from the Options; the setup's
//                                   recommended buffer size is the device's)
//   allocate / free buffers      -> the ring below, memory of our own
//   the mixer's write routine    -> PcmOutput::queue
//   the buffer-returned routine  -> bufferReturned, on the device's thread
//   (at the natural end of a run) -> PcmOutput::drain, after the buffer
//                                   being filled is handed over
//   close device                 -> PcmOutput::close (unplayed audio is
//                                   discarded and the thread joined)
//   mutex semaphore, DosSleep    -> std::mutex, a 20 ms sleep
#include "drivers/dart_driver.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "mixer/convert.h"
#include "mixer/driver_layer.h"
#include "mixer/software_ops.h"
#include "platform/alsa_pcm.h"

namespace trv {
namespace {

constexpr int kRingBuffers = 4;
constexpr int kFirstFilled = 2;          // buffers 0 and 1 start out queued with silence
constexpr int kFreeAtOpen = 1;           // buffer 3
constexpr int kDefaultKilobytes = 16;
constexpr int kMinKilobytes = 8;
constexpr int kMaxKilobytes = 32;
constexpr std::size_t kFallbackBytes = 16384;
constexpr auto kWaitForBuffer = std::chrono::milliseconds(20);

// The -D parameters, with their defaults.
struct DartParams {
    char sharing = 'N';
    int device = 0;
    int bufferKilobytes = kDefaultKilobytes;
};

// The leading decimal number of a text, as atoi reads it (0 without one).
int decimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return text[i] == '-' ? INT_MIN : INT_MAX;
    if (error != std::errc{}) return 0;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Reads "name=value" (or "name:value") entries up to the first empty one;
// entries without a value and unknown names are ignored.
DartParams parseParams(const std::vector<std::string>& entries) {
    DartParams p;
    for (const std::string& entry : entries) {
        if (entry.empty()) break;
        const std::size_t split = entry.find_first_of("=:");
        if (split == std::string::npos || split + 1 >= entry.size()) continue;
        const std::string_view name = std::string_view(entry).substr(0, split);
        const std::string_view value = std::string_view(entry).substr(split + 1);
        if (name == "sharing") p.sharing = value.front();
        else if (name == "device") p.device = decimal(value);
        else if (name == "buffer") p.bufferKilobytes = decimal(value);
    }
    return p;
}

// 8..32 kilobytes as given, 0 for the device's recommendation, anything
// else the default 16 kilobytes.
std::size_t bufferBytesFor(int kilobytes) {
    if (kilobytes == 0) return 0;
    if (kilobytes >= kMinKilobytes && kilobytes <= kMaxKilobytes) return static_cast<std::size_t>(kilobytes) * 1024;
    return kFallbackBytes;
}

// A whole decimal number, nothing else (no sign, no unit).
std::optional<long long> wholeDecimal(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

platform::PcmSampleFormat sampleFormat(const Options& options) {
    using platform::PcmSampleFormat;
    const bool isUnsigned = options.outputFormat & outfmt::Unsigned;
    if (options.resolution == 0) return PcmSampleFormat::MuLaw;
    if (bytesPerSample(options.resolution) == 1) return isUnsigned ? PcmSampleFormat::U8 : PcmSampleFormat::S8;
    return isUnsigned ? PcmSampleFormat::U16LE : PcmSampleFormat::S16LE;
}

// Silence in the output format: unsigned formats centre on 0x80 (0x8000
// for 16 bits), mu-law on 0xFF; zero bytes would be a full negative level.
std::array<std::uint8_t, 2> silenceOf(platform::PcmSampleFormat format) {
    using platform::PcmSampleFormat;
    switch (format) {
    case PcmSampleFormat::MuLaw: return {0xFF, 0xFF};
    case PcmSampleFormat::U8: return {0x80, 0x80};
    case PcmSampleFormat::U16LE: return {0x00, 0x80};
    case PcmSampleFormat::S8:
    case PcmSampleFormat::S16LE: break;
    }
    return {0, 0};
}

struct DartDriver final : DriverDescriptor {
    explicit DartDriver(platform::PcmOpener opener) : openDevice(std::move(opener)) {}
    ~DartDriver() override { closeDevice(); }

    platform::PcmOpener openDevice;
    std::unique_ptr<platform::PcmOutput> device;
    std::array<std::vector<std::uint8_t>, kRingBuffers> ring;
    std::size_t bufferBytes = 0;
    int nextBuffer = kFirstFilled;
    std::size_t fillLevel = 0;
    std::mutex lock;                 // guards freeBuffers against the device's thread
    int freeBuffers = kFreeAtOpen;

    // Called by the device's thread for every buffer it has played.
    void bufferReturned(int status, int /*entry*/, int flags) {
        using namespace platform::pcmevent;
        const bool played = flags == WriteComplete;
        const bool playedAfterUnderrun = flags == (WriteComplete | StreamError) && status == Underrun;
        if (!played && !playedAfterUnderrun) return;
        std::lock_guard guard(lock);
        ++freeBuffers;
    }

    // Hands the buffer being filled to the device with the bytes it holds,
    // once one of the others has come back.
    void handOver() {
        std::unique_lock guard(lock);
        while (freeBuffers == 0) {
            guard.unlock();
            std::this_thread::sleep_for(kWaitForBuffer);
            guard.lock();
        }
        --freeBuffers;
        guard.unlock();
        const platform::PcmBuffer buffer{nextBuffer, ring[static_cast<std::size_t>(nextBuffer)].data(), fillLevel};
        device->queue(std::span(&buffer, 1));
        nextBuffer = (nextBuffer + 1) % kRingBuffers;
        fillLevel = 0;
    }

    // The device thread is stopped before the buffers it reads go away.
    void closeDevice() {
        if (device) device->close();
        device.reset();
        for (auto& b : ring) std::vector<std::uint8_t>().swap(b);
    }
};

DartDriver& self(DriverDescriptor& d) { return static_cast<DartDriver&>(d); }

int open(DriverDescriptor& desc, DriverLayer& layer, Options& options) {
    DartDriver& d = self(desc);
    const DartParams params = parseParams(options.driverParams);
    platform::PcmRequest request;
    request.device = params.device;
    request.shared = params.sharing == 'Y' || params.sharing == 'y';
    request.format = sampleFormat(options);
    request.rate = options.frequency;
    request.channels = (options.outputFormat & outfmt::Mono) ? 1 : 2;
    request.bufferBytes = bufferBytesFor(params.bufferKilobytes);
    d.failure.clear();
    request.failure = &d.failure;

    d.closeDevice();
    d.device = d.openDevice ? d.openDevice(request, [&d](int status, int entry, int flags) {
        d.bufferReturned(status, entry, flags);
    }) : nullptr;
    if (!d.device) return drv::DeviceFailure;
    d.bufferBytes = request.bufferBytes ? request.bufferBytes : d.device->recommendedBytes();
    if (d.bufferBytes == 0) d.bufferBytes = kFallbackBytes;

    try {
        const auto silence = silenceOf(request.format);
        for (auto& b : d.ring) {
            b.resize(d.bufferBytes);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = silence[i % 2];
        }
    } catch (const std::bad_alloc&) {
        d.closeDevice();
        return drv::DeviceFailure;
    }
    d.nextBuffer = kFirstFilled;
    d.fillLevel = 0;
    {
        std::lock_guard guard(d.lock);
        d.freeBuffers = kFreeAtOpen;
    }
    // Two buffers of silence start the device and keep it ahead of the player.
    const std::array<platform::PcmBuffer, 2> silence{{{0, d.ring[0].data(), d.bufferBytes},
                                                      {1, d.ring[1].data(), d.bufferBytes}}};
    d.device->queue(silence);

    const int result = layer.openMixer(options);
    if (result != 0) d.closeDevice();
    return result;
}

void close(DriverDescriptor& desc, DriverLayer& layer) {
    layer.closeMixer();
    self(desc).closeDevice();
}

// The buffer being filled goes to the device with what it holds, and the
// device plays everything to its end.
void drain(DriverDescriptor& desc, DriverLayer&) {
    DartDriver& d = self(desc);
    if (!d.device) return;
    if (d.fillLevel > 0) d.handOver();
    d.device->drain();
}

void writeBuffer(DriverDescriptor& desc, DriverLayer& layer, int bytes) {
    DartDriver& d = self(desc);
    const std::uint8_t* data = layer.takeOutput();
    if (!data || !d.device || bytes <= 0) return;
    auto left = static_cast<std::size_t>(bytes);
    // A tick goes into one buffer whole when it fits one; a tick larger
    // than a whole buffer is spread over as many as it needs.
    if (d.fillLevel + left > d.bufferBytes && d.fillLevel > 0) d.handOver();
    while (left > 0) {
        if (d.fillLevel == d.bufferBytes) d.handOver();
        const std::size_t n = std::min(left, d.bufferBytes - d.fillLevel);
        std::memcpy(d.ring[static_cast<std::size_t>(d.nextBuffer)].data() + d.fillLevel, data, n);
        d.fillLevel += n;
        data += n;
        left -= n;
    }
}

}  // namespace

bool dartKnowsParam(std::string_view name) { return name == "sharing" || name == "device" || name == "buffer"; }

std::string dartParamProblem(std::string_view name, std::string_view value) {
    if (value.empty()) return "needs a value";
    if (name == "sharing") {
        const char c = value.front();
        return c == 'Y' || c == 'y' || c == 'N' || c == 'n' ? std::string{} : "expected Y or N";
    }
    const auto number = wholeDecimal(value);
    if (name == "device")
        return number && *number >= 0 && *number <= 31 ? std::string{} : "expected a whole number from 0 to 31";
    if (name == "buffer")
        return number && (*number == 0 || (*number >= kMinKilobytes && *number <= kMaxKilobytes))
                   ? std::string{}
                   : "expected 0 (the device's choice) or a whole number of kilobytes from 8 to 32";
    return "unknown parameter";
}

std::unique_ptr<DriverDescriptor> makeDartDriver(platform::PcmOpener openDevice) {
    auto d = std::make_unique<DartDriver>(std::move(openDevice));
    d->name = "dart";
    d->description = "Sound card through ALSA";
    d->help = {"sharing={Y,N}", "Device Sharing    (default is N)",
               "device=val",    "Sound card number (default is 0, the system default)",
               "buffer=val",    "Audio buffer size (default is 16)"};
    d->ops = softwareMixerOps();
    d->ops.Open = open;
    d->ops.Close = close;
    d->ops.WriteBuffer = writeBuffer;
    d->ops.Drain = drain;
    return d;
}

std::unique_ptr<DriverDescriptor> makeDartDriver() { return makeDartDriver(platform::openAlsaPcm); }

}  // namespace trv
