#include "load/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "depack/limits.h"

namespace trv {

namespace {

// Closes the descriptor on every path out, keeping errno from the failure
// that matters.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

namespace {

FileRead readFile(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t limit, bool head) {
    out.clear();
    // Opened without waiting: a FIFO with no writer would otherwise hold
    // the open for ever, out of reach of every key. Such a FIFO then reads
    // as empty; one with a writer is read as it comes, waiting for data.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return FileRead::CannotOpen;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return FileRead::CannotOpen;
    if (S_ISDIR(st.st_mode)) return FileRead::IsDirectory;
    if (!head && !S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FileRead::CannotOpen;
    }
    if (head && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return FileRead::CannotOpen;
    }
    if (!head && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) return FileRead::TooLarge;
    if (S_ISREG(st.st_mode)) {
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, limit)));
    } else {
        // A pipe or a device has no size to go by, and a device such as
        // /dev/zero never ends: past the unpacking bound no format could
        // use its bytes (a packed stream unpacks to no more than that).
        // The room is taken once, so growing never holds two copies.
        limit = std::min<std::uint64_t>(limit, depack::kMaxUnpackedSize);
        out.reserve(static_cast<std::size_t>(limit));
    }

    // Read to the end rather than trusting the size: pipes and files that
    // change while read still end up bounded by limit.
    std::uint8_t block[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return FileRead::CannotOpen;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            if (head) {
                out.insert(out.end(), block, block + (limit - out.size()));
                break;
            }
            out.clear();
            return FileRead::TooLarge;
        }
        out.insert(out.end(), block, block + n);
    }
    return FileRead::Ok;
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t limit) {
    return readFile(path, out, limit, false);
}

FileRead readFileHead(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes) {
    return readFile(path, out, maxBytes, true);
}

}  // namespace trv
