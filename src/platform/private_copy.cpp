#include "platform/private_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/signals.h"

namespace trv::platform {
namespace {

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return dir;
    return "/tmp";
}

// A file under a unique name that exists only for the moment between
// creating and removing it; an interrupt must not fall into that moment.
int createAndUnlink(const std::string& dir) {
    const FatalSignalsHeld held;
    std::string pattern = dir + "/trv_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.data());
    return fd;
}

bool writeAll(int fd, std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

}  // namespace

std::unique_ptr<PrivateCopy> PrivateCopy::create(std::span<const std::uint8_t> data) {
    const std::string dir = temporaryDirectory();
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && errno != ENOENT) fd = createAndUnlink(dir);
    // Without a usable temporary directory the copy lives in memory.
    if (fd < 0) fd = ::memfd_create("trv", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<PrivateCopy> copy(new PrivateCopy(fd));
    if (!writeAll(fd, data)) return nullptr;  // a full disk: closing frees what was written
    return copy;
}

PrivateCopy::~PrivateCopy() { ::close(fd_); }

}  // namespace trv::platform
