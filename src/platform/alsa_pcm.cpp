// The sound card through ALSA. The device plays a queue of buffers on a
// thread of its own:
//
//   open           loads libasound (the first time), snd_pcm_open on the
//                  device name (non-blocking, so a busy card fails at
//                  once instead of hanging the player), then
//                  the hardware parameters in one snd_pcm_set_params call:
//                  sample format, interleaved frames, channels, rate, and a
//                  device latency of about two of the caller's buffers.
//   recommended    one ALSA period in bytes: the size the device
//   buffer size    itself transfers at a time.
//   queue          appends to the thread's queue. The thread hands each
//                  buffer to snd_pcm_writei and, once all of it is in the
//                  device, reports it played (WriteComplete). When the
//                  device ran dry meanwhile (-EPIPE), snd_pcm_recover
//                  prepares it again, the rest of the buffer is written, and
//                  the buffer is reported with status Underrun and flags
//                  WriteComplete | StreamError.
//   drain          waits until the thread has written every queued buffer,
//                  then snd_pcm_drain (in blocking mode) lets the device
//                  play what it holds to the last frame.
//   close          stops the thread, snd_pcm_drop (what the device holds and
//                  has not played is discarded) and snd_pcm_close.
//
// A device that fails for good (unplugged, say) goes on taking buffers at
// the pace it would have played them, silently, so the player is never
// left waiting for buffers that will not come back.
#include "platform/alsa_pcm.h"

#include "platform/alsa_library.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace trv::platform {
namespace {

constexpr unsigned kDefaultLatencyUs = 100000;
constexpr unsigned kMinLatencyUs = 50000;
constexpr unsigned kMaxLatencyUs = 1000000;
constexpr int kWaitMs = 50;
constexpr auto kMaxDrainWait = std::chrono::seconds(10);

// libasound prints its own diagnostics on standard error; the player says
// in its own words when the device cannot be opened.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t alsaFormat(PcmSampleFormat format) {
    switch (format) {
    case PcmSampleFormat::MuLaw: return SND_PCM_FORMAT_MU_LAW;
    case PcmSampleFormat::S8: return SND_PCM_FORMAT_S8;
    case PcmSampleFormat::U8: return SND_PCM_FORMAT_U8;
    case PcmSampleFormat::U16LE: return SND_PCM_FORMAT_U16_LE;
    case PcmSampleFormat::S16LE: break;
    }
    return SND_PCM_FORMAT_S16_LE;
}

std::size_t bytesPerSample(PcmSampleFormat format) {
    return format == PcmSampleFormat::S16LE || format == PcmSampleFormat::U16LE ? 2 : 1;
}

class AlsaPcm final : public PcmOutput {
public:
    AlsaPcm(const AlsaLibrary& alsa, snd_pcm_t* pcm, std::size_t frameBytes, int rate, std::size_t recommended, PcmBufferReturned returned)
        : alsa_(alsa), pcm_(pcm), frameBytes_(frameBytes), rate_(rate), recommended_(recommended),
          returned_(std::move(returned)) {
        // Signals are the main thread's business: the playback thread is
        // started with all of them blocked.
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &saved);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    ~AlsaPcm() override { close(); }
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    std::size_t recommendedBytes() const override { return recommended_; }

    void queue(std::span<const PcmBuffer> buffers) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            pending_.insert(pending_.end(), buffers.begin(), buffers.end());
        }
        wake_.notify_all();
    }

    void drain() override {
        {
            // A device that takes no more data must not hold the end of
            // the run for ever: then close() drops what is left.
            std::unique_lock lock(mutex_);
            const bool idle = wake_.wait_for(lock, kMaxDrainWait,
                                             [this] { return stopping_ || (pending_.empty() && !writing_); });
            if (!idle || stopping_ || broken_) return;
        }
        // The thread is idle, so the device is ours alone until close.
        if (pcm_ && alsa_.nonblock(pcm_, 0) == 0) alsa_.drain(pcm_);
    }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            pending_.clear();
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (pcm_) {
            alsa_.drop(pcm_);
            alsa_.close(pcm_);
            pcm_ = nullptr;
        }
    }

private:
    void run() {
        for (;;) {
            PcmBuffer buffer;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
                if (stopping_) return;
                buffer = pending_.front();
                pending_.pop_front();
                writing_ = true;
            }
            bool underrun = false;
            const bool played = play(buffer, underrun);
            {
                std::lock_guard lock(mutex_);
                writing_ = false;
            }
            wake_.notify_all();
            if (!played) return;
            if (underrun) returned_(pcmevent::Underrun, buffer.entry, pcmevent::WriteComplete | pcmevent::StreamError);
            else returned_(pcmevent::Played, buffer.entry, pcmevent::WriteComplete);
        }
    }

    // Writes one buffer into the device; false when asked to stop meanwhile.
    bool play(const PcmBuffer& buffer, bool& underrun) {
        const std::uint8_t* data = buffer.data;
        auto frames = static_cast<snd_pcm_uframes_t>(buffer.bytes / frameBytes_);
        while (frames > 0) {
            if (stopRequested()) return false;
            if (broken_) return idle(frames);
            snd_pcm_sframes_t written = alsa_.writei(pcm_, data, frames);
            if (written > 0) {
                const auto n = static_cast<snd_pcm_uframes_t>(written);
                data += n * frameBytes_;
                frames -= std::min(n, frames);
                continue;
            }
            if (written == 0 || written == -EAGAIN) {
                // The device is full: wait until it has room (or ran dry).
                const int ready = alsa_.wait(pcm_, kWaitMs);
                if (ready >= 0) continue;
                written = ready;
            }
            if (written == -EPIPE || written == -ESTRPIPE) underrun = true;
            if (alsa_.recover(pcm_, static_cast<int>(written), 1) < 0) broken_ = true;
        }
        return true;
    }

    // Lets the time that `frames` would have played pass; false when asked
    // to stop meanwhile.
    bool idle(snd_pcm_uframes_t frames) {
        const auto playing = std::chrono::microseconds(static_cast<long long>(frames) * 1000000 / std::max(rate_, 1));
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, playing, [this] { return stopping_; });
    }

    bool stopRequested() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    const AlsaLibrary& alsa_;
    snd_pcm_t* pcm_;
    const std::size_t frameBytes_;
    const int rate_;
    const std::size_t recommended_;
    PcmBufferReturned returned_;
    std::mutex mutex_;                  // guards pending_ and stopping_
    std::condition_variable wake_;
    std::deque<PcmBuffer> pending_;
    bool stopping_ = false;
    bool writing_ = false;              // the thread is writing a buffer into the device
    std::atomic<bool> broken_ = false;  // set by the playback thread only
    std::thread thread_;                // last: it starts once the rest is set
};

}  // namespace

std::string alsaDeviceName(int device, bool shared) {
    if (device < 0) return {};
    if (device == 0) return "default";
    const std::string card = std::to_string(device - 1);
    return shared ? "plug:'dmix:" + card + "'" : "plughw:" + card;
}

std::unique_ptr<PcmOutput> openAlsaPcm(const PcmRequest& request, PcmBufferReturned returned) {
    const std::string name = alsaDeviceName(request.device, request.shared);
    if (name.empty() || request.rate <= 0 || request.channels < 1 || !returned) return nullptr;
    const auto fail = [&](const std::string& reason) -> std::unique_ptr<PcmOutput> {
        if (request.failure) *request.failure = "sound device " + name + ": " + reason;
        return nullptr;
    };
    const AlsaLibrary* alsa = alsaLibrary();
    if (!alsa) return fail("the ALSA library (libasound.so.2) cannot be loaded");
    alsa->errorSetHandler(quietAlsa);
    snd_pcm_t* pcm = nullptr;
    // ALSA's error codes are negated errno values.
    if (const int code = alsa->open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); code < 0)
        return fail(std::strerror(-code));

    const std::size_t frameBytes = bytesPerSample(request.format) * static_cast<std::size_t>(request.channels);
    unsigned latency = kDefaultLatencyUs;
    if (request.bufferBytes > 0) {
        const double twoBuffers = 2.0 * static_cast<double>(request.bufferBytes / frameBytes) * 1e6 / request.rate;
        latency = static_cast<unsigned>(std::clamp(twoBuffers, double{kMinLatencyUs}, double{kMaxLatencyUs}));
    }
    if (const int code = alsa->setParams(pcm, alsaFormat(request.format), SND_PCM_ACCESS_RW_INTERLEAVED,
                                         static_cast<unsigned>(request.channels),
                                         static_cast<unsigned>(request.rate), 1, latency);
        code < 0) {
        alsa->close(pcm);
        return fail(std::string("cannot play this format: ") + std::strerror(-code));
    }
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    std::size_t recommended = 0;
    if (alsa->getParams(pcm, &bufferFrames, &periodFrames) == 0) recommended = periodFrames * frameBytes;
    return std::make_unique<AlsaPcm>(*alsa, pcm, frameBytes, request.rate, recommended, std::move(returned));
}

}  // namespace trv::platform
