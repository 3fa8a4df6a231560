#pragma once
// The run-time control record shared by the front end, the load sequence,
// the loaders, the player, the software mixer and the output drivers.
// One instance lives for the whole run (owned by the front end); every
// subsystem receives it by reference.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv {

// Bits of Options::outputFormat.
namespace outfmt {
inline constexpr int Unsigned = 0x2;
inline constexpr int Mono = 0x4;
inline constexpr int BigEndian = 0x8;
}  // namespace outfmt

// Options::c4Rate, the rate at which a sample without finetune plays its
// middle C (key 48). The Amiga trackers' notes are periods, and a PAL
// Amiga plays C-2 (period 428) at 8287 Hz: the load default. The PC
// trackers play a sample at its own rate there, reckoned from 8363 Hz.
inline constexpr int kAmigaC4Rate = 8287;
inline constexpr int kPcC4Rate = 8363;

// How tremor (Ixy, Txy) counts its on and off ticks, tracker by tracker.
enum class TremorRule : std::uint8_t {
    ScreamTracker,   // x + 1 on, y + 1 off, on every tick; a new note starts the cycle again
    Impulse,         // x on, y off (0 counting as 1); the cycle runs on across notes
    // x + 1 / y + 1, moving on only after a row's first tick; the note stays
    // as the last tremor tick left it, silent too, until an instrument
    // starts the cycle again.
    FastTracker,
};

struct Options {
    std::string driver;                  // requested, then selected, driver name
    std::string driverDescription;
    std::vector<std::string> driverHelp;
    std::string outputFile;              // "-" is standard output
    std::string moduleFile;
    std::string moduleName;              // at most 63 characters are kept
    std::string moduleType;
    int driverMemory = 0;
    int verbosity = 0;
    int outputFormat = outfmt::Mono;
    int resolution = 16;
    int frequency = 44100;
    int defaultFlags = 0x1000080;
    int flags = 0;
    int fileSize = 0;
    int voiceBase = 0;
    int trackCount = 0;
    int channelSlots = 0;
    int voicesInUse = 0;
    int bufferCount = 0;
    int voicesPerChannel = 16;
    int crunch = 0;
    int paused = 0;
    int startOrder = 0;
    int panAmplitude = 80;
    int timeLimit = 0;
    int tempo = 0;
    double tickBase = 250.0;
    int c4Rate = kAmigaC4Rate;
    TremorRule tremor = TremorRule::ScreamTracker;
    // A note without an instrument starts the instrument afresh: fadeout,
    // envelopes and key off, as a note with one does (Impulse Tracker).
    bool noteRestartsInstrument = false;
    int position = 0;
    int chorus = 0;
    int reverb = 0;
    int globalVolume = 64;
    int maxVolume = 64;
    const std::vector<int>* volumeTable = nullptr;  // optional volume translation
    std::vector<std::string> driverParams;          // at most 64, "name=value" or "name"

    // Beside the record the player library was built around: what users of
    // module players expect.
    int gainDb = 0;                      // master gain of the mixer, dB
    int subsong = 0;                     // 0 the main song; N the song the scan found Nth after it
    double seekSeconds = 0.0;            // where the first module starts, in song time
    int repeatCount = 0;                 // further passes of each song; -1 forever

    static constexpr std::size_t kTextLimit = 63;   // moduleName / moduleType field width - 1
    static constexpr std::size_t kMaxDriverParams = 64;
};

// Summary of a loaded module for the front end.
struct ModuleInfo {
    std::string name;
    std::string type;
    int channels = 0;
    int patterns = 0;
    int instruments = 0;
    int tracks = 0;
    int samples = 0;
    int songLength = 0;
};

}  // namespace trv
