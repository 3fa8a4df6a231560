#pragma once
// Builds small OctaMED modules (MMD0 to MMD3) from tables: blocks of any
// track and line count, sampled, synthetic and hybrid instruments, and the
// expansion record with instrument names, finetunes and the song name.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct MmdCell {
    int block = 0, row = 0, track = 0;
    int note = 0;          // stored note: 6 bits in MMD0, 7 bits later
    int instrument = 0;    // 1-based, 6 bits
    int command = 0;       // 4 bits in MMD0, 8 bits later
    int param = 0;
};

struct MmdBlock {
    int tracks = 4;
    int lines = 64;        // rows
};

struct MmdInstrument {
    int type = 0;                        // 0 sampled, -1 synthetic, -2 hybrid, other: stored as it is
    Bytes data;                          // sampled: the sample; hybrid: waveform 0's sample
    std::vector<Bytes> waveforms;        // synthetic: each waveform (an even number of bytes)
    int loopStartWords = 0, loopLengthWords = 0;
    int volume = 64;
    int transpose = 0;
    int finetune = 0;                    // -8..7, in the expansion record
    int extFlags = 0;                    // expansion entry byte 5 (0x01 looped, 0x08 ping-pong), entries of 6 bytes and more
    std::uint32_t longLoopStart = 0;     // expansion entry bytes 10-17 (the loop in bytes), entries of 18 bytes
    std::uint32_t longLoopLength = 0;
    std::string name;                    // in the expansion record
    Bytes volumeSequence, waveformSequence;   // up to 128 bytes each
    int volumeSpeed = 1, waveformSpeed = 1;
    int waveformCount = -1;              // stored count; -1: the waveforms'
    bool empty = false;                  // an empty slot (offset 0)
};

// Versions 2 and 3: a play sequence's stop (1) or jump (2, to `target`)
// command, which takes the place of its entry's block.
struct MmdSequenceCommand {
    int entry = 0, command = 0, target = 0;
};

struct MmdPlaySequence {
    std::vector<int> entries;   // block numbers; 0x8000 and up are no blocks
    std::vector<MmdSequenceCommand> commands;
};

struct MmdSpec {
    int version = 0;                     // 0..3
    std::vector<MmdBlock> blocks{MmdBlock{}};
    std::vector<int> orders{0};
    std::vector<MmdCell> cells;
    std::vector<MmdInstrument> instruments;
    int tempo = 6;                       // default tempo
    int ticksPerLine = 6;
    int transpose = 0;
    int flags = 0x20;                    // 0x20: compatible slides
    int flags2 = 0;                      // 0x20: BPM mode; bits 0-4: beat length - 1
    std::array<int, 16> channelVolumes{64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
    int instrumentCount = -1;            // stored count; -1: the instruments'
    int songLength = -1;                 // versions 0 and 1: stored song length; -1: the orders'
    bool expansion = true;
    int extEntryBytes = 4;               // size of each instrument-extension entry: 4, 6 (with flags), 18 (with byte loops)
    std::vector<int> trackVolumes;       // versions 2 and 3: the track-volume table; empty: full volume for every track
    // Versions 2 and 3: the play sequences (empty: one, of the orders) and
    // the sections, each naming the play sequence it plays (empty: the first).
    std::vector<MmdPlaySequence> playSequences;
    std::vector<int> sections;
    std::string songName = "mmd fixture";
};

Bytes buildMmd(const MmdSpec& spec);

// Offsets in a built module, for tests that damage one structure.
struct MmdLayout {
    std::size_t song = 0, blockArray = 0, instrumentArray = 0, expansion = 0;
    std::vector<std::size_t> blocks, instruments;
};
MmdLayout mmdLayout(const Bytes& module);

}  // namespace trv::test
