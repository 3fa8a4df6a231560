#pragma once
// Routines every format loader shares: header reset, name clean-up and a
// reader for IFF-style chunked files.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/reader.h"
#include "model/module.h"

namespace trv {

// Zeroes the header, then sets the defaults every loader starts from:
// global volume 64, speed 6, tempo 125, 4 channels, 31 instruments and samples.
void resetHeader(ModuleHeader& header);

// Every character outside printable ASCII becomes a blank, then trailing
// blanks go.
void cleanName(std::string& name);
std::string cleanedName(std::string_view name);

// IFF-style chunks: an id of idWidth bytes, a 32-bit size, then the data.
// Loaders register a callback per id they understand; other chunks are
// skipped by their size.
class ChunkReader {
public:
    struct Chunk {
        // The data as stored; shorter than the stored size when the file
        // ends inside the chunk.
        std::span<const std::uint8_t> data;
        std::uint64_t offset = 0;   // where the data starts in the file
        // Positioned after the chunk. A callback may move it, for formats
        // whose chunks do not end where their size says.
        Reader& file;
    };
    using Callback = std::function<void(const Chunk& chunk)>;

    static constexpr unsigned LittleEndianSizes = 0x1;
    static constexpr unsigned SizeCountsHeader = 0x2;   // stored size includes id and size field

    // Appends a callback. Resets the id width to 4 and the flags to 0, so
    // settings are made after the last registration.
    void on(std::string_view id, Callback callback);
    void setIdWidth(int width);
    void setFlags(unsigned flags) { flags_ |= flags; }
    // Reads one chunk at the reader's position: 0 when a chunk was read (and
    // handed to its callback, if any); 1 when the id or size field was short,
    // so there is no further chunk.
    int readChunk(Reader& file);
    // Reads chunks until the end of the file.
    void readAll(Reader& file);
    void release() { callbacks_.clear(); }

private:
    struct Entry {
        std::string id;
        Callback callback;
    };
    std::vector<Entry> callbacks_;
    int idWidth_ = 4;
    unsigned flags_ = 0;
};

}  // namespace trv
