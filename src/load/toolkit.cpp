#include "load/toolkit.h"

#include <algorithm>
#include <cstring>


namespace trv {

void resetHeader(ModuleHeader& header) {
    header = ModuleHeader{};
    header.flags = 0;
    header.patternCount = 0;
    header.trackCount = 0;
    header.songLength = 0;
    header.restartPosition = 0;
    header.initialGlobalVolume = 64;
    header.initialSpeed = 6;
    header.initialTempo = 125;
    header.channelCount = 4;
    header.instrumentCount = 31;
    header.sampleCount = 31;
}

void cleanName(std::string& name) {
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) c = ' ';
    }
    const auto last = name.find_last_not_of(' ');
    name.resize(last == std::string::npos ? 0 : last + 1);
}

std::string cleanedName(std::string_view name) {
    std::string s(name);
    cleanName(s);
    return s;
}

void ChunkReader::on(std::string_view id, Callback callback) {
    callbacks_.push_back({std::string(id.substr(0, 16)), std::move(callback)});
    idWidth_ = 4;
    flags_ = 0;
}

void ChunkReader::setIdWidth(int width) { idWidth_ = std::clamp(width, 1, 16); }

int ChunkReader::readChunk(Reader& file) {
    char id[17] = {};
    const auto width = static_cast<std::size_t>(idWidth_);
    if (file.read(id, width) < width) return 1;
    std::uint8_t sizeBytes[4];
    if (file.read(sizeBytes, 4) < 4) return 1;
    std::uint32_t size;
    if (flags_ & LittleEndianSizes)
        size = sizeBytes[0] | (sizeBytes[1] << 8) | (sizeBytes[2] << 16) | (static_cast<std::uint32_t>(sizeBytes[3]) << 24);
    else
        size = (static_cast<std::uint32_t>(sizeBytes[0]) << 24) | (sizeBytes[1] << 16) | (sizeBytes[2] << 8) | sizeBytes[3];
    if (flags_ & SizeCountsHeader) {
        const std::uint32_t header = static_cast<std::uint32_t>(width) + 4;
        size = size >= header ? size - header : 0;
    }
    // The data is taken in place, never copied into a buffer sized by the
    // file: a chunk claiming more than the file holds gets what is there.
    const std::uint64_t offset = file.tell();
    const auto data = file.span(offset, size);
    file.skip(static_cast<std::int64_t>(size));
    for (const auto& entry : callbacks_) {
        if (std::strncmp(entry.id.c_str(), id, width) == 0) {
            if (entry.callback) entry.callback(Chunk{data, offset, file});
            break;
        }
    }
    return 0;
}

void ChunkReader::readAll(Reader& file) {
    // Every chunk moves the cursor forward by at least its header; a
    // callback that moves it back must not make the walk endless, so the
    // cursor has to advance from one chunk to the next.
    while (!file.eof()) {
        const std::uint64_t before = file.tell();
        if (readChunk(file) != 0 || file.tell() <= before) break;
    }
}

}  // namespace trv
