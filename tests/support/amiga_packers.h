#pragma once
// Encoders that pack a 4-channel Protracker module (as the MOD fixture
// writer builds it) into the layouts of the Amiga module packers, the way
// the packers themselves did, so that a packed fixture can be loaded and
// compared with the module it came from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv::test {

// A 4-channel "M.K." module taken apart.
struct ParsedMod {
    struct Instrument {
        std::string name;            // up to 22 bytes, as stored
        int lengthWords = 0;
        int finetune = 0;            // -8..7
        int volume = 0;
        int loopStartWords = 0;
        int loopLengthWords = 0;
        std::vector<std::uint8_t> data;   // 2 x lengthWords bytes
    };
    std::string title;
    std::array<Instrument, 31> instruments;
    int songLength = 0;
    int restartByte = 0;
    std::array<std::uint8_t, 128> orders{};
    int patternCount = 0;
    std::vector<std::array<std::uint8_t, 1024>> patterns;   // rows of 4 x 4-byte events

    // The 256 bytes of one channel of one pattern.
    std::array<std::uint8_t, 256> track(int pattern, int channel) const;
};

ParsedMod parseMod(const std::vector<std::uint8_t>& mod);

// Soundtracker 2.6 ("MTN\0") or Ice Tracker ("IT10"): one stored pattern per
// song position, identical tracks stored once. Finetunes 0..3 only.
std::vector<std::uint8_t> packMtn(const ParsedMod& mod, bool iceTracker = false);
// FC-M Packer 1.0.
std::vector<std::uint8_t> packFcm(const ParsedMod& mod);

// Kefrens Sound Machine: 15 samples, tracks of 3-byte events with note
// indices, volume slides stored under the code of the pattern break.
std::vector<std::uint8_t> packKsm(const ParsedMod& mod);
// Wanton Packer: MOD header marked "WN\0" and the pattern count; events
// with a doubled note index.
std::vector<std::uint8_t> packWn(const ParsedMod& mod);
// Power Music: MOD header marked "!PM!", delta-coded samples.
std::vector<std::uint8_t> packPm(const ParsedMod& mod);
// ChipTracker: "KRIS", 20-character names, byte loop starts, tracks whose
// notes are (note - 1) x 2, 0xA8 for none.
std::vector<std::uint8_t> packKris(const ParsedMod& mod);

// Unic Tracker: with the title (laxity false) or without it (Laxity's
// variant); mark is the 4-byte mark at the end of the header, or empty for
// none. Finetunes are stored as 16 x the nibble, loop starts of the Laxity
// variant in double words.
std::vector<std::uint8_t> packUnic(const ParsedMod& mod, bool laxity, const std::string& mark);

// The Player 6.0a: samples 0..n-1 must all have data (a sample whose data
// equals an earlier one's is stored as a copy), loops run to the end of
// their sample, volume slides carry one direction. Tracks are compressed
// with empty-row counts, repeat counts and back references to runs of
// earlier units; what the encoder used is counted in `used`.
struct P60aUse {
    int backReferences = 0;
    int repeats = 0;
    int emptyRuns = 0;
    int sampleCopies = 0;
    int sharedTracks = 0;
};
std::vector<std::uint8_t> packP60a(const ParsedMod& mod, P60aUse* used = nullptr);

// ProRunner 1.0: MOD header marked "SNT.", events (instrument, note index,
// effect, parameter).
std::vector<std::uint8_t> packPru1(const ParsedMod& mod);
// ProRunner 2.0: "SNT!", 8-byte records, events of 1 byte (empty, or the
// last full event again) or 3 bytes.
std::vector<std::uint8_t> packPru2(const ParsedMod& mod);
// Promizer 0.1: orders as pattern offsets; only the patterns the song
// plays are stored, in ascending order.
std::vector<std::uint8_t> packPm01(const ParsedMod& mod);

// Promizer 1.0c (start 4452) or 1.8a (start 4456): replay code (zeros
// here), orders as increasing values, a stream of dictionary indices that
// ends each pattern at its first position jump or pattern break, and the
// dictionary of distinct events; the empty event takes the index one past
// the dictionary, the largest in the stream.
std::vector<std::uint8_t> packPromizerStream(const ParsedMod& mod, bool version18);

// Promizer 2.0: 5198 bytes of replay code (zeros here), 16-bit order
// values, finetunes in half steps, a stream of indices into a dictionary of
// distinct events in the packer's layout (instrument x 4, note index x 2,
// effect, parameter), ending each pattern at its first jump or break.
std::vector<std::uint8_t> packPromizer20(const ParsedMod& mod);
// Promizer 2.0 (version40 false, as packPromizer20) or 4.0: the mark
// "PM40" and the header right after it, Protracker finetunes, the samples
// right after the dictionary.
std::vector<std::uint8_t> packPromizerDictionary(const ParsedMod& mod, bool version40);

// AC1D Packer: patterns channel by channel as units (runs of empty rows,
// 2-byte events without effect, 3-byte events); tremolo (effect 7) marks
// "no effect" and cannot be stored.
std::vector<std::uint8_t> packAc1d(const ParsedMod& mod);

// Pha Packer: 14-byte records with data offsets, the samples before the
// patterns, events as byte pairs; a run of equal events in a channel is
// stored once with a repeat count, and runs go on across pattern ends.
std::vector<std::uint8_t> packPp10(const ParsedMod& mod);

// XANN Packer: orders as pattern addresses, 16-byte records with sample
// and loop addresses, effects as XANN's codes (8xy, E0x and E8x have none:
// the encoder throws on them).
std::vector<std::uint8_t> packXann(const ParsedMod& mod);

// Zen Packer: patterns as lists of (row x 4 + channel, event) units closed
// by 0xFF (which also clears row 63 of channel 3: the encoder throws on an
// event there), the order table of pattern addresses after them, finetunes
// in 72nds, samples longer than 4 bytes at their addresses.
std::vector<std::uint8_t> packZen(const ParsedMod& mod);

// NoisePacker version 2 or 3 (the two sample-record layouts): samples up
// to the last one with data, a track table (channels 3 down to 0) of
// shared tracks, runs of empty rows in one unit, one-way slides (5xy, 6xy
// and one-nibble volume slides) as signed amounts; 7xy, 8xy and two-way
// slides cannot be stored (the encoder throws).
std::vector<std::uint8_t> packNp(const ParsedMod& mod, int version);

// Digital Illusions: samples up to the last one with data, loop starts in
// bytes, no finetune; events of 1 (empty), 2 or 3 bytes (with a
// parameter). The 2-byte samples' bytes, which the loader skips, go last.
std::vector<std::uint8_t> packDi(const ParsedMod& mod);

// Module Protector: the 378-byte header (no finetunes, restart byte 0),
// with or without the four zero bytes after it (without them, the first
// event must not be empty: the encoder throws), Protracker patterns, and
// the samples, the 2-byte ones last.
std::vector<std::uint8_t> packMp(const ParsedMod& mod, bool zeroGap);

// Heatseeker: the Module Protector header marked 0x7F, every channel of
// every pattern as 4-byte units (events, one or several empty rows, or a
// copy of an identical track stored before).
std::vector<std::uint8_t> packCrb(const ParsedMod& mod);

// Aley Keptr: "ALEYMOD" with the speed (speed above 0) or "ALEY MO",
// orders, and patterns of (note index, instrument) pairs; effects cannot be
// stored (the encoder throws). The samples go into files of their own:
// almSampleFiles gives the contents of tune.1 .. tune.31 (empty: no file),
// unsigned, with a loop header (a 0, loop start and end) when the sample
// loops or its data starts with a 0 byte.
std::vector<std::uint8_t> packAlm(const ParsedMod& mod, int speed);
std::vector<std::vector<std::uint8_t>> almSampleFiles(const ParsedMod& mod);

// The index of a period in Protracker's list (1 = 856), 0 for none or a
// period not in the list.
int periodIndex(int period);
int eventPeriod(const std::uint8_t* event);

}  // namespace trv::test
