#pragma once
// The check every format's render test makes: a small song whose one note
// holds from the first tick to the last, rendered by trv, plays for exactly
// its ticks at the pitch of its key.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace trv::test {

struct HeldNoteSong {
    std::string name;
    std::string file;                                  // the name trv sees
    std::function<std::vector<std::uint8_t>()> build;
    std::string type;                                  // the loader that must take it, by its module type
    int ticks = 0;                                     // ticks the song lasts
    int tempo = 0;
    double frequency = 0;                              // of the held note
    // Files beside the song (samples kept apart from it); may be empty.
    std::function<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>()> companions{};
};

void PrintTo(const HeldNoteSong& song, std::ostream* os);

// A key's frequency for a sample of base rate `c4Rate` whose wave repeats
// every `wavePeriod` bytes (key 48 plays it at that rate, seen through the
// mixer's 6864 / 6847 step).
double keyFrequency(double c4Rate, int key, int wavePeriod);

// Renders the song with trv -v at `rate` Hz and checks that its loader took
// it, that it lasts its ticks (each truncated to whole frames) and at most
// the one drain tick more, that the scan estimates the ticks' exact time,
// and that the middle of the note is audible at its frequency within 0.3%.
void expectPlaysItsTicksAtItsPitch(const HeldNoteSong& song, int rate);

}  // namespace trv::test
