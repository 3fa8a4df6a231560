#include "drivers/output_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trv {
namespace {

// Whether output to `fd` may wait for a full batch: nothing reads it as it
// is written.
bool mayGather(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    return S_ISCHR(st.st_mode) && !::isatty(fd);
}

// Writes all of `size` bytes, repeating on partial writes; false on an error
// or a write of nothing. Async-signal-safe.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

static_assert(std::atomic<std::size_t>::is_always_lock_free, "a handler may only touch lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "a handler may only touch lock-free atomics");

}  // namespace

OutputBatch::OutputBatch(int fd) : fd_(fd) {
    if (!mayGather(fd)) return;
    buffer_ = std::make_unique<std::uint8_t[]>(kCapacity);
    next_ = platform::signalState().cleanup.load();
    platform::setFatalCleanup(this);
    registered_ = true;
}

OutputBatch::~OutputBatch() { finish(); }

bool OutputBatch::write(const std::uint8_t* data, std::size_t size) {
    if (failed_) return false;
    if (!buffer_) return writeChecked(data, size);
    while (size > 0) {
        const std::size_t filled = filled_.load();
        const std::size_t room = kCapacity - filled;
        const std::size_t n = size < room ? size : room;
        std::memcpy(buffer_.get() + filled, data, n);
        filled_.store(filled + n);
        data += n;
        size -= n;
        if (filled_.load() == kCapacity && !flush()) return false;
    }
    return true;
}

bool OutputBatch::flush() {
    if (!buffer_ || failed_) return !failed_;
    const std::size_t filled = filled_.load();
    if (filled == 0) return true;
    flushing_.store(true);
    writeChecked(buffer_.get(), filled);
    filled_.store(0);
    flushing_.store(false);
    return !failed_;
}

bool OutputBatch::writeChecked(const std::uint8_t* data, std::size_t size) {
    errno = 0;
    failed_ = !writeAll(fd_, data, size);
    if (failed_) error_ = errno != 0 ? errno : EIO;
    return !failed_;
}

void OutputBatch::finish() {
    flush();
    if (!registered_) return;
    platform::setFatalCleanup(next_);
    registered_ = false;
}

void OutputBatch::runBeforeFatalExit() noexcept {
    // A flush that was interrupted has written, or is writing, its bytes:
    // writing them again would repeat them in the file.
    if (!flushing_.load()) writeAll(fd_, buffer_.get(), filled_.load());
    if (next_) next_->runBeforeFatalExit();
}

}  // namespace trv
