#pragma once
// A private temporary file that lives exactly as long as its owner.
//
// The name is made unique by mkstemp (created exclusively, mode 0600) in
// $TMPDIR, or /tmp when that is unset, and removed again when the object
// goes away, on every path out of the code that made it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace trv::platform {

class TempFile {
public:
    // Creates "<dir>/trv_XXXXXX" holding data; null when it cannot be made
    // or written completely (nothing is left behind then either).
    static std::unique_ptr<TempFile> create(std::span<const std::uint8_t> data);

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }

    // The directory new temporary files go to.
    static std::string directory();

private:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

}  // namespace trv::platform
