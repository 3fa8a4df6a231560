#pragma once
// The one in-memory song every loader fills and the player reads.
// Tables are containers, zero-filled on creation, so every field a loader
// does not set reads as 0.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv {

// ModuleHeader::flags bits.
namespace hdr {
inline constexpr int LinearPeriods = 0x1;
inline constexpr int AmigaRange = 0x2;
inline constexpr int Instruments = 0x4;   // Impulse Tracker instrument mode
// Sample global volumes apply (Impulse Tracker, in sample mode too).
inline constexpr int SampleGlobalVolumes = 0x8;
}  // namespace hdr

// How long one tick lasts: num / den seconds. Most formats time their
// ticks by a tempo in BPM; Scream Tracker 2 counts a tick in frames of its
// mixing rate, a length that no whole BPM gives.
struct TickLength {
    std::int64_t num = 0;
    std::int64_t den = 0;   // 0: no length given
    bool valid() const { return num > 0 && den > 0; }
    bool operator==(const TickLength&) const = default;
};

struct ModuleHeader {
    int flags = 0;
    int patternCount = 0;
    int trackCount = 0;
    int channelCount = 4;
    int instrumentCount = 31;
    int sampleCount = 31;
    int initialSpeed = 6;
    int initialTempo = 125;
    // The first ticks' length as an index into Module::tempoCodes; -1:
    // timed by initialTempo.
    int initialTempoCode = -1;
    int songLength = 0;
    int restartPosition = 0;
    int initialGlobalVolume = 64;
    // The top of the global volume's range: 64, or 128 for Impulse Tracker.
    int maxGlobalVolume = 64;
    bool operator==(const ModuleHeader&) const = default;
};

// Event note values beyond the 1..96 note range.
namespace note {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Last = 96;
inline constexpr std::uint8_t KeyOff = 97;
inline constexpr std::uint8_t Cut = 98;
inline constexpr std::uint8_t Fade = 99;
}  // namespace note

struct Event {
    std::uint8_t note = 0;        // 1 = C-0
    std::uint8_t instrument = 0;  // 1-based
    std::uint8_t volume = 0;      // volume + 1, 0 = none
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    std::uint8_t effect2 = 0;     // volume-column command
    std::uint8_t param2 = 0;
    bool operator==(const Event&) const = default;
};

struct Track {
    int rows = 0;
    std::vector<Event> events;    // rows + 1 entries
    Track() = default;
    explicit Track(int rowCount) : rows(rowCount), events(static_cast<std::size_t>(rowCount) + 1) {}
    bool operator==(const Track&) const = default;
};

struct Pattern {
    int rows = 64;
    std::vector<int> trackIndex;  // one per channel
    bool operator==(const Pattern&) const = default;
};

// Envelope::flags bits.
namespace env {
inline constexpr int On = 0x1;
inline constexpr int Sustain = 0x2;
inline constexpr int Loop = 0x4;
inline constexpr int Filter = 0x8;   // frequency envelope drives the filter
}  // namespace env

struct EnvelopePoint {
    std::uint16_t x = 0;  // ticks from the envelope start
    std::int16_t y = 0;
    bool operator==(const EnvelopePoint&) const = default;
};

struct Envelope {
    int flags = 0;
    int pointCount = 0;
    int sustainPoint = 0;
    int sustainEnd = 0;
    int loopStart = 0;
    int loopEnd = 0;
    bool operator==(const Envelope&) const = default;
};

struct KeyMap {
    std::array<std::uint8_t, 96> subInstrument{};  // 0xFF = none
    std::array<std::int8_t, 96> transpose{};
    bool operator==(const KeyMap&) const = default;
};

struct SubInstrument {
    int volume = 0;
    int globalVolume = 0;
    int pan = 0;
    int transpose = 0;
    int finetune = 0;            // 1/128 semitone
    int vibratoWaveform = 0;
    int vibratoDepth = 0;
    int vibratoRate = 0;
    int vibratoSweep = 0;
    int randomVolume = 0;
    int sampleIndex = 0;
    int newNoteAction = 0;
    int duplicateCheckType = 0;
    int duplicateCheckAction = 0;
    int filterCutoff = 0;
    int filterResonance = 0;
    bool operator==(const SubInstrument&) const = default;
};

struct Instrument {
    std::string name;            // at most 31 characters
    int volume = 0;
    int subInstrumentCount = 0;
    int fadeout = 0;
    Envelope volumeEnvelope;
    Envelope panEnvelope;
    Envelope frequencyEnvelope;
    int synthVolumeSpeed = 0;
    int synthWaveformSpeed = 0;
    KeyMap keyMap;
    std::vector<SubInstrument> subInstruments;
    std::vector<EnvelopePoint> volumePoints;
    std::vector<EnvelopePoint> panPoints;
    std::vector<EnvelopePoint> frequencyPoints;
    std::vector<std::uint8_t> synthVolumeSequence;    // OctaMED only
    std::vector<std::uint8_t> synthWaveformSequence;  // OctaMED only
    bool operator==(const Instrument&) const = default;
};

// Sample::flags bits.
namespace smp {
inline constexpr int Bits16 = 0x1;
inline constexpr int Unsigned = 0x2;
inline constexpr int Loop = 0x4;
inline constexpr int Bidi = 0x8;
inline constexpr int Reverse = 0x10;
}  // namespace smp

struct Sample {
    std::string name;            // at most 31 characters
    int length = 0;              // bytes
    int loopStart = 0;           // bytes
    int loopEnd = 0;             // bytes, exclusive
    int flags = 0;
    bool operator==(const Sample&) const = default;
};

struct ChannelDefaults {
    int pan = 0;
    int volume = 64;     // initial channel volume 0..64
    int chorus = 0;
    int reverb = 0;
    // Another channel whose channel volume this one plays at and changes,
    // -1 for its own: the two channels Oktalyzer mixes into one Amiga
    // channel share that channel's volume.
    int sharesVolumeWith = -1;
    bool operator==(const ChannelDefaults&) const = default;
};

inline constexpr int kMaxChannels = 64;
// Entries of the order list. Most formats keep up to 256; an OctaMED play
// sequence may hold more, and a long song must not stop halfway.
inline constexpr int kOrderListLength = 1024;

// What the song scan found: per-order entry state and the playing time.
struct OrderScanState {
    int entryRow = 0;      // row at which a pattern break led into the order
    int speed = 0;         // 0: the scan never entered the order
    int tempo = 0;
    int tempoCode = -1;    // the tick length in force, when a tempo code set it
    int globalVolume = 0;
    bool operator==(const OrderScanState&) const = default;
};
struct SongScan {
    std::array<OrderScanState, kOrderListLength> orders{};
    int endOrder = 0;      // the first row the song reaches a second time
    int endRow = 0;
    int endPassCount = 0;  // times that row was played before it came round again
    int durationMs = 0;
    bool operator==(const SongScan&) const = default;
};

// What a file cut short did not hold: whether the loader read past its
// end (and where the end is), and the sample data it promised, summed over
// the samples taken from the file itself.
struct LoadShortfall {
    bool readPastEnd = false;
    std::uint64_t fileBytes = 0;
    std::uint64_t wantedSampleBytes = 0;
    std::uint64_t missingSampleBytes = 0;
    bool operator==(const LoadShortfall&) const = default;
};

struct Module {
    ModuleHeader header;
    std::array<std::uint8_t, kOrderListLength> orders{};
    std::vector<Pattern> patterns;          // patternCount + 1 entries
    std::vector<Track> tracks;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    std::array<ChannelDefaults, kMaxChannels> channels{};
    // Tick lengths that the tempo-code effect (fx::TempoCode) selects by its
    // parameter, for a format whose tempos are not BPM; empty for the others.
    std::vector<TickLength> tempoCodes;
    SongScan scan;
    LoadShortfall shortfall;

    bool operator==(const Module&) const = default;

    // Allocates the instrument and sample tables from the header counts.
    void allocateInstruments() {
        instruments.assign(static_cast<std::size_t>(std::max(0, header.instrumentCount)), Instrument{});
        samples.assign(static_cast<std::size_t>(std::max(0, header.sampleCount)), Sample{});
    }
    // Allocates the pattern (count + 1) and track tables from the header counts.
    void allocatePatterns() {
        patterns.assign(static_cast<std::size_t>(std::max(0, header.patternCount)) + 1, Pattern{});
        tracks.assign(static_cast<std::size_t>(std::max(0, header.trackCount)), Track{});
    }
};

}  // namespace trv
