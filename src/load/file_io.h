#pragma once
// Reading whole files into memory for the parsers, with a size bound so a
// huge or endless file cannot exhaust memory.

#include <cstdint>
#include <string>
#include <vector>

namespace trv {

// Largest module file (after unpacking) the player takes.
inline constexpr std::uint64_t kMaxModuleBytes = 512ull << 20;

enum class FileRead {
    Ok,
    CannotOpen,   // errno tells why
    IsDirectory,
    TooLarge,
};

// Reads the regular file at path whole. Files above limit are refused.
FileRead readWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                       std::uint64_t limit = kMaxModuleBytes);

// Reads at most the first maxBytes of a regular file (the rest is left
// unread, not refused). Never waits on a pipe or device.
FileRead readFileHead(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes);

}  // namespace trv
