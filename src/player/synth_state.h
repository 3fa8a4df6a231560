#pragma once
// Where a channel stands in the volume and waveform sequences of an
// OctaMED synthetic or hybrid instrument (run by synth_sequence.h).

namespace trv {

struct SynthSequenceState {
    int volumePosition = 0;     // next byte of the volume sequence
    int volumeChange = 0;       // added to the volume on every run
    int volumeSpeed = 0;        // ticks between runs; 0 or less: the sequences stand still
    int countdown = 0;          // ticks left until the next run
    int volumeWait = 0;         // runs left to wait in the volume sequence
    int waveformPosition = 0;   // next byte of the waveform sequence
    int pitchChange = 0;        // kept, not applied: the sequences run on the volume clock
    int waveformSpeed = 0;      // kept, not used as a clock
    int waveformCountdown = 0;
    int waveformWait = 0;       // runs left to wait in the waveform sequence
    int savedPeriod = 0;        // the period when the instrument was given
};

}  // namespace trv
