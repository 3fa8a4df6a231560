#pragma once
// Builds small Impulse Tracker modules from a compact description.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trv::test {

struct ItEnvelopeSpec {
    int flags = 0;                                  // bit 0 on, 1 loop, 2 sustain loop, 7 filter
    std::vector<std::pair<int, int>> points;        // (value, tick)
    int loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
    std::optional<int> storedCount;
};

struct ItInstrumentSpec {
    std::string name;
    int newNoteAction = 0;
    int duplicateCheckType = 0;
    int duplicateCheckAction = 0;
    int fadeout = 0;
    int globalVolume = 128;
    int defaultPan = 0x80 | 32;
    int randomVolume = 0;
    int filterCutoff = 0;
    int filterResonance = 0;
    // Keyboard: note n plays (target note, sample number). Default: itself, sample 0.
    std::array<std::pair<int, int>, 120> keyboard = identityKeyboard(0);
    std::array<ItEnvelopeSpec, 3> envelopes{};     // volume, pan, pitch
    // Old-format records (compatible version below 0x200):
    int oldFlags = 0, oldLoopStart = 0, oldLoopEnd = 0, oldSustainStart = 0, oldSustainEnd = 0;
    int oldDuplicateNoteCheck = 0;
    std::vector<std::pair<int, int>> oldPoints;    // (tick, value)

    static std::array<std::pair<int, int>, 120> identityKeyboard(int sample) {
        std::array<std::pair<int, int>, 120> k{};
        for (int i = 0; i < 120; ++i) k[static_cast<std::size_t>(i)] = {i, sample};
        return k;
    }
};

struct ItSampleSpec {
    std::string name;
    int globalVolume = 64;
    int flags = 1;                      // bit 0 data, 1 16-bit, 3 compressed, 4 loop, 6 ping-pong
    int volume = 64;
    int convert = 1;                    // bit 0 signed
    std::vector<std::uint8_t> data;     // as stored (compressed blocks when flag bit 3)
    std::optional<std::uint32_t> length;  // in samples; default from data
    std::uint32_t loopStart = 0, loopEnd = 0;
    std::uint32_t rate = 8363;
    std::uint32_t sustainStart = 0, sustainEnd = 0;
    std::string signature = "IMPS";
};

struct ItCell {
    int row = 0;
    int channel = 0;
    int note = -1;          // stored bytes; -1 = field absent
    int instrument = -1;
    int volume = -1;
    int command = -1;       // letter number (A = 1)
    int param = 0;
};

struct ItPatternSpec {
    int rows = 64;
    std::vector<ItCell> cells;
    std::optional<std::vector<std::uint8_t>> packed;   // raw packed data in place of cells
    bool absent = false;                                // offset 0
};

struct ItSpec {
    std::string title = "fixture";
    std::vector<std::uint8_t> orders{0, 0xFF};
    int createdWith = 0x0214;
    int compatibleWith = 0x0214;
    int flags = 0x09;                   // stereo, linear slides
    int special = 0;
    int speed = 6;
    int tempo = 125;
    int globalVolume = 128;
    std::array<std::uint8_t, 64> pans = defaultPans();
    std::array<std::uint8_t, 64> volumes = defaultVolumes();
    std::string message;
    std::vector<ItInstrumentSpec> instruments;
    std::vector<ItSampleSpec> samples;
    std::vector<ItPatternSpec> patterns{ItPatternSpec{}};

    // Channels 0..3 centred, the rest disabled.
    static std::array<std::uint8_t, 64> defaultPans() {
        std::array<std::uint8_t, 64> p{};
        p.fill(0x80 | 32);
        for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(i)] = 32;
        return p;
    }
    static std::array<std::uint8_t, 64> defaultVolumes() {
        std::array<std::uint8_t, 64> v{};
        v.fill(64);
        return v;
    }
};

struct ItLayout {
    std::size_t orders = 0;
    std::size_t instrumentOffsets = 0;
    std::size_t sampleOffsets = 0;
    std::size_t patternOffsets = 0;
    std::vector<std::size_t> instruments;
    std::vector<std::size_t> samples;    // sample headers
    std::vector<std::size_t> patterns;
    std::vector<std::size_t> sampleData;
};

std::vector<std::uint8_t> buildIt(const ItSpec& spec, ItLayout* layout = nullptr);

}  // namespace trv::test
