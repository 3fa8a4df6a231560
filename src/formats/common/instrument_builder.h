#pragma once
// Turns a Protracker-family file's sample records into the Module's
// instruments: one Instrument, one SubInstrument and one Sample per
// record. The trackers of the family read the same record in slightly
// different ways; SampleRules names those differences.

#include <climits>
#include <span>

#include "formats/common/sample_record.h"
#include "model/module.h"

namespace trv {

// The instrument plays one sample, `sampleIndex`, at the given default
// volume, centred. Returns the SubInstrument for the loader to finish.
SubInstrument& oneSampleInstrument(Instrument& ins, int sampleIndex, int volume);

// A sample's C-4 rate given as a middle-C rate in Hz: transpose and
// finetune for the SubInstrument.
void setMiddleCRate(SubInstrument& sub, int rate);

namespace protracker {

// A stored Protracker finetune byte in 1/128 semitone: its low nibble is a
// signed count of eighths of a semitone (8 is a semitone down), the high
// nibble is not read.
constexpr int finetuneNibble(int stored) { return static_cast<signed char>((stored & 0x0F) << 4); }

struct SampleRules {
    int finetuneScale = 16;      // 1/128 semitones per stored unit (16: Protracker's eighths)
    int loopStartScale = 2;      // bytes per stored loop-start unit (1: stored in bytes)
    int minLoopEnd = 0;          // a loop ending before this byte is off
    int maxVolume = INT_MAX;     // a louder stored volume plays at this one
    int fadeout = 0;
    // A finetune beyond three quarters of a semitone either way also moves
    // the note one semitone the other way (FC-M and the early Promizers).
    bool farFinetuneMovesNote = false;
};

// What Protracker itself did: loops from 9 bytes on, volumes above 64 at
// 64, no fadeout.
inline constexpr SampleRules kProtrackerRules{.minLoopEnd = 9, .maxVolume = 64};
// What the packers' own players did: any loop longer than a word, the
// volume as stored, a fadeout of 4095.
inline constexpr SampleRules kPackerRules{.fadeout = 4095};
// The packers whose players moved a far finetune to the next note.
inline constexpr SampleRules kPackerRulesFarFinetune{.fadeout = 4095, .farFinetuneMovesNote = true};

// Allocates the instrument and sample tables from the header counts and
// fills one one-sample instrument per record, in order from instrument 0.
// A sample loops when its loop is longer than one word.
void buildInstruments(Module& module, std::span<const SampleRecord> records, const SampleRules& rules);

}  // namespace protracker
}  // namespace trv
