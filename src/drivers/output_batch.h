#pragma once
// Gathers the file driver's ticks into large writes. One tick is a few
// kilobytes; handing each to the kernel on its own costs about a tenth of
// a whole render's time. A regular file or a device such as /dev/null gets
// its bytes in 64 KiB writes; a pipe, socket or terminal, where someone may
// be listening as the sound comes, still gets every tick as it is made.
//
// When a fatal signal ends the run, the bytes gathered so far are written
// from the handler before the cleanup registered earlier (a WAV header's
// sizes) runs, so an interrupted file holds everything rendered into it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/signals.h"

namespace trv {

class OutputBatch final : public platform::FatalCleanup {
public:
    static constexpr std::size_t kCapacity = 64 * 1024;

    // Writes to `fd`, which stays its owner's; gathers only where the
    // descriptor is a regular file or a device other than a terminal.
    explicit OutputBatch(int fd);
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Queues `size` bytes; false once a write has failed (the rest of the
    // output is then dropped, as a failed write drops it).
    bool write(const std::uint8_t* data, std::size_t size);
    // Writes what is gathered; false when the write fails.
    bool flush();
    // Flushes and gives the fatal-signal cleanup back to whoever had it.
    void finish();

    bool gathering() const { return buffer_ != nullptr; }
    // The system's error code of the write that failed (EIO for a write
    // that took nothing), 0 while every write has succeeded.
    int error() const { return error_; }
    void runBeforeFatalExit() noexcept override;

private:
    bool writeChecked(const std::uint8_t* data, std::size_t size);

    int fd_;
    std::unique_ptr<std::uint8_t[]> buffer_;   // null when writing through
    // Touched by the fatal-signal handler too: the handler writes the first
    // `filled_` bytes unless a flush is under way.
    std::atomic<std::size_t> filled_{0};
    std::atomic<bool> flushing_{false};
    bool failed_ = false;
    int error_ = 0;
    bool registered_ = false;
    platform::FatalCleanup* next_ = nullptr;
};

}  // namespace trv
