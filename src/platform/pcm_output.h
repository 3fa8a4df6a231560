#pragma once
// A sound device that plays a queue of PCM buffers on a thread of its own
// and hands each buffer back once it has been played, the way the sound
// card driver expects its device to behave. The ALSA binding lives in
// alsa_pcm.h; tests put a device of their own in its place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <span>

namespace trv::platform {

// What the buffer-returned routine is told about a buffer.
namespace pcmevent {
inline constexpr int WriteComplete = 0x2;   // flags: the buffer has been played
inline constexpr int StreamError = 0x80;    // flags: together with WriteComplete after an underrun
inline constexpr int Played = 0;            // status of a buffer played without trouble
inline constexpr int Underrun = 5627;       // status of a buffer during which the device ran dry
}  // namespace pcmevent

enum class PcmSampleFormat { MuLaw, S8, U8, S16LE, U16LE };

struct PcmRequest {
    int device = 0;          // 0: the system's default device; N: the Nth sound card
    bool shared = false;     // prefer a device that other programs may use at the same time
    PcmSampleFormat format = PcmSampleFormat::S16LE;
    int rate = 44100;
    int channels = 2;
    std::size_t bufferBytes = 0;   // size of the buffers that will be queued; 0 = not yet known
    std::string* failure = nullptr;  // when set, why an open failed ("device: reason") goes here
};

struct PcmBuffer {
    int entry = 0;                   // the caller's number for the buffer, handed back with it
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
};

// Called on the device's thread once per queued buffer, after it has been
// played: status, the buffer's entry, flags (pcmevent).
using PcmBufferReturned = std::function<void(int status, int entry, int flags)>;

class PcmOutput {
public:
    virtual ~PcmOutput() = default;
    // The buffer size (bytes, whole frames) the device suggests.
    virtual std::size_t recommendedBytes() const = 0;
    // Queues buffers to be played in order after those already queued. The
    // data must stay untouched until the buffer has been handed back.
    virtual void queue(std::span<const PcmBuffer> buffers) = 0;
    // Discards what has not been played yet and stops the device's thread;
    // no buffer is handed back afterwards.
    virtual void close() = 0;
    // Waits until everything queued has been played, to its last frame;
    // close() afterwards loses nothing. A device without a queue of its
    // own has nothing to wait for.
    virtual void drain() {}
};

// Opens and sets up a device; null when it cannot be opened or set up.
using PcmOpener = std::function<std::unique_ptr<PcmOutput>(const PcmRequest&, PcmBufferReturned)>;

}  // namespace trv::platform
