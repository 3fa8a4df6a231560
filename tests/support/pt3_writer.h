#pragma once
// Builds Protracker 3 IFF modules: "FORM", a size, "MODL", then chunks
// whose stored size counts their 8-byte header. The usual chunks have
// helpers; any chunk can be given as bytes, with a size that lies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trv::test {

struct Pt3Chunk {
    std::string id;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> storedSize;   // default: data + 8
};

struct Pt3Spec {
    std::string formType = "MODL";
    std::vector<Pt3Chunk> chunks;
};

std::vector<std::uint8_t> buildPt3(const Pt3Spec& spec);

// VERS: four bytes, then the version text (6 characters), with the size
// Protracker 3 stores for it (4 bytes too many).
Pt3Chunk pt3Version(const std::string& version);
// The song's timing in INFO: its tempo, and the flags whose bit 8 chooses
// the CIA timer (Protracker 3's usual timing) over vertical blanks.
struct Pt3Timing {
    int tempo = 125;
    int flags = 0x100;
};
// INFO: the song name (32), sample count 31, positions and patterns 0,
// volume 64, the timing at 40, then at 44 the date (three values as
// stored), the time and the playing time.
Pt3Chunk pt3Info(const std::string& name, std::array<int, 3> date, std::array<int, 3> time,
                 std::array<int, 3> playingTime, Pt3Timing timing = {});
Pt3Chunk pt3Comment(const std::string& text);
// PTDT: a whole 31-instrument module body.
Pt3Chunk pt3Body(std::vector<std::uint8_t> modBody);

}  // namespace trv::test
