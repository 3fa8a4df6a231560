#pragma once
// A private copy of some bytes in a file that has no name.
//
// The file is made in $TMPDIR (or /tmp when that is unset) without ever
// being linked into it, or, where the file system cannot do that, under a
// unique name that is removed at once while the fatal signals wait; without
// a usable directory it lives in memory. So no exit path, an interrupt or a
// crash included, can leave it behind. Its
// descriptor is close-on-exec: a program sees it only where it is handed
// over on purpose (as standard input, CaptureOptions::inputFd).

#include <cstdint>
#include <memory>
#include <span>

namespace trv::platform {

class PrivateCopy {
public:
    // A copy of data, positioned at its start; null when the file cannot be
    // made or written completely.
    static std::unique_ptr<PrivateCopy> create(std::span<const std::uint8_t> data);

    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;
    ~PrivateCopy();

    int fd() const { return fd_; }

private:
    explicit PrivateCopy(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace trv::platform
