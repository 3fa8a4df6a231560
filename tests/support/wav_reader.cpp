/*
 * Parses a WAVE file held in memory by stepping from chunk to chunk until the data chunk, which
 * ends the walk. Format fields are collected on the way, so fmt has to come first. Failures leave
 * through one helper that fills the optional reason and returns nothing.
 */
#include "support/wav_reader.h"

#include <algorithm>

namespace trv::test {
namespace {

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    // Starts at the highest byte, so 44 AC 00 00 gives 0xAC44, or 44100. There is no bounds check
    // here; callers make sure the bytes exist.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

bool tagAt(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag) {
    return at + 4 <= b.size() && std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::optional<WavFile> fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return std::nullopt;
}

}  // namespace

std::optional<WavFile> parseWav(const std::vector<std::uint8_t>& b, std::string* why) {
    if (b.size() < 12 || !tagAt(b, 0, "RIFF") || !tagAt(b, 8, "WAVE")) return fail(why, "no RIFF/WAVE header");
    WavFile w;
    w.riffSize = le(b, 4, 4);
    bool haveFmt = false;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (tagAt(b, at, "data")) {
            if (!haveFmt) return fail(why, "data before fmt");
            w.dataSize = size;
            w.dataOffset = body;
            // A data chunk cut short is accepted: dataSize keeps the declared number while data
            // stops at the end of the file.
            const std::size_t end = std::min<std::size_t>(b.size(), body + size);
            w.data.assign(b.begin() + static_cast<std::ptrdiff_t>(body), b.begin() + static_cast<std::ptrdiff_t>(end));
            return w;
        }
        // Tested after the data case, which tolerates truncation. For other chunks it also guards
        // the field reads below.
        if (body + size > b.size()) return fail(why, "chunk runs past the end");
        if (tagAt(b, at, "fmt ")) {
            if (size < 16) return fail(why, "short fmt chunk");
            haveFmt = true;
            w.fmtSize = size;
            w.formatTag = static_cast<std::uint16_t>(le(b, body, 2));
            w.channels = static_cast<std::uint16_t>(le(b, body + 2, 2));
            w.rate = le(b, body + 4, 4);
            w.byteRate = le(b, body + 8, 4);
            w.blockAlign = static_cast<std::uint16_t>(le(b, body + 12, 2));
            w.bitsPerSample = static_cast<std::uint16_t>(le(b, body + 14, 2));
        } else if (tagAt(b, at, "fact") && size >= 4) {
            w.factFrames = le(b, body, 4);
        }
        // Chunks are padded to an even length: a 5-byte body moves the position on by 8 + 5 + 1 =
        // 14.
        at = body + size + (size & 1);
    }
    return fail(why, "no data chunk");
}

}  // namespace trv::test
