#pragma once
// Reads back the RIFF/WAVE files the file driver writes: the fmt fields,
// the sizes the header declares and the data chunk, walking the chunks as
// a media player would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trv::test {

struct WavFile {
    std::uint32_t riffSize = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t fmtSize = 0;
    std::optional<std::uint32_t> factFrames;
    std::uint32_t dataSize = 0;          // as declared
    std::size_t dataOffset = 0;
    std::vector<std::uint8_t> data;      // the declared bytes (fewer when the file is shorter)
};

// The parsed file, or nothing when it is not RIFF/WAVE with fmt and data
// chunks; `why` says what was wrong.
std::optional<WavFile> parseWav(const std::vector<std::uint8_t>& bytes, std::string* why = nullptr);

}  // namespace trv::test
