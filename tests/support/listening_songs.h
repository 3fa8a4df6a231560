#pragma once
// Short songs for listening to the Amiga formats against another player:
// the same music written in each format's own layout, so where two
// renderings part, the format (not the song) is to blame. They hold notes
// over three octaves on looped and one-shot samples, volumes, speed and
// tempo changes, and each format's common effects.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/mod_fixture.h"

namespace trv::test {

using ListeningBytes = std::vector<std::uint8_t>;

// The Protracker song: four channels, three patterns; with `tempo`, its
// last pattern sets tempo 140 (F8C), which Startrekker and the MnemoTroN
// trackers read otherwise.
ModFixture listeningMod(bool tempo = true);
// The same song in Soundtracker's 15-instrument layout with the commands
// Soundtracker 2 knew (arpeggio, slides, volume, jumps, speed); the
// restart byte holds the timer tempo.
ListeningBytes listeningSoundtracker(int tempoByte);
// Ultimate Soundtracker's song: only its arpeggio (1xy) and pitch bend (2xy).
ListeningBytes listeningUltimateSoundtracker();
// SoundFX 1.3 (15 samples) or 2.0 (31): arpeggio, pitch bend, the volume
// commands and a note stop, at the tempo of a timer delay.
ListeningBytes listeningSoundFx(int slots, int timerDelay);
// Startrekker: the Protracker song (without its tempo command) under
// "FLT4", or under an eight-channel mark with a second, lower part in
// channels 4..7.
ListeningBytes listeningStartrekker(const std::string& mark);

// Every listening song, named as written: (file name, bytes).
std::vector<std::pair<std::string, ListeningBytes>> listeningSongs();

}  // namespace trv::test
