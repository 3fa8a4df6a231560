#pragma once
// Builds Slamtilt modules: the 406-byte header ("STIM", sample area offset,
// counts, orders, 64 pattern offsets), four-channel patterns stored channel
// by channel with runs of empty rows packed into skip bytes, and the sample
// area: an offset table, then each sample's 8-byte header and its data.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace trv::test {

struct StimCell {
    int pattern = 0, row = 0, channel = 0;
    int note = 0;                 // 6-bit note field, 0 = none
    int instrument = 0;           // 5 bits, 0 = none
    int command = 0;              // Protracker command number 0..15
    int param = 0;
};

struct StimSample {
    std::vector<std::uint8_t> data{}; // signed 8-bit; cut or padded to whole words
    int finetune = 0;                 // -8..7
    int volume = 64;
    int loopStartWords = 0;
    int loopLengthWords = 1;          // 1: no loop
};

struct StimSpec {
    int patterns = 1;
    std::vector<std::uint8_t> orders{0};
    std::vector<StimCell> cells;
    std::vector<StimSample> samples;
    // Empty rows as 3-byte empty events instead of skip bytes.
    bool spellOutEmptyRows = false;
    // Whole patterns given as bytes (replacing the cells of that pattern).
    std::map<int, std::vector<std::uint8_t>> rawPatterns;
    // Stored counts in place of the real ones.
    std::optional<int> songLength, patternCount, sampleCount;
};

// Offsets in the header.
inline constexpr std::size_t kStimSampleAreaOffset = 4;
inline constexpr std::size_t kStimSampleCountOffset = 16;
inline constexpr std::size_t kStimSongLengthOffset = 18;
inline constexpr std::size_t kStimPatternCountOffset = 20;
inline constexpr std::size_t kStimPatternOffsets = 150;
inline constexpr std::size_t kStimHeaderBytes = 406;

std::vector<std::uint8_t> buildStim(const StimSpec& spec);

}  // namespace trv::test
