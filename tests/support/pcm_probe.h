#pragma once
// Renders module bytes with trv to 16-bit mono PCM and measures what was
// rendered: the pitch of a held note from its zero crossings.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trv::test {

// Files written beside a module (by name), for formats that keep samples
// apart from the song.
using CompanionFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

struct Rendering {
    int status = -1;
    std::string err;                    // what trv printed on standard error
    std::vector<std::int16_t> pcm;      // mono frames
};

// Runs trv -v on the module (written as `name`) at `rate` Hz, 16-bit mono,
// with extra arguments before the file name.
Rendering renderModule(const std::vector<std::uint8_t>& module, const std::string& name, int rate,
                       const std::vector<std::string>& extra = {}, const CompanionFiles& companions = {});

// The frequency of a periodic signal in Hz, from its rising zero crossings
// between frames `from` and `to`; 0 when there are fewer than two.
double crossingFrequency(const std::vector<std::int16_t>& pcm, int rate, std::size_t from, std::size_t to);

// The loudest absolute sample in [from, to).
int peakLevel(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to);

// The root mean square of the samples in [from, to); 0 when there are none.
double rmsLevel(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to);

}  // namespace trv::test
