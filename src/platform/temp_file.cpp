/*
 * Writes a block of bytes to a uniquely named file whose life is tied to a TempFile object.
 * create() hands the descriptor to the object before the first write, so a failure after that
 * point closes and unlinks the file through the destructor. Short writes are continued, and writes
 * interrupted by a signal are repeated.
 */
#include "platform/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace trv::platform {

std::string TempFile::directory() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return dir;
    return "/tmp";
}

std::unique_ptr<TempFile> TempFile::create(std::span<const std::uint8_t> data) {
    std::string pattern = directory() + "/trv_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    std::unique_ptr<TempFile> file(new TempFile(name.data(), fd));

    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;  // a full disk: the destructor removes the partial file
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return file;
}

TempFile::~TempFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
}

}  // namespace trv::platform
