/*
 * Steps a channel through its instrument's volume and waveform byte sequences, one command from
 * each per run, with positions, waits and speeds kept in the channel's synth state between calls.
 * A countdown loaded from the volume speed decides which calls are runs. The volume sequence goes
 * first, then the waveform sequence; the volume slide and the jumps they ask of each other are
 * applied once both are done.
 */
#include "player/synth_sequence.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace trv {
namespace {

using namespace synthcmd;

// Reads a sequence at a position that moves on with every byte. A
// sequence is as long as the file said; the bytes past its end read as
// End, so a sequence without an end command halts where it runs out.
class SequenceCursor {
public:
    SequenceCursor(std::span<const std::uint8_t> bytes, int& position) : bytes_(bytes), position_(position) {}
    int next() {
        const int at = position_++;
        // The position moves on even past the end, so a command cut off there gets 255 as its
        // operand: a final Wait without a count waits 255 runs.
        return at >= 0 && static_cast<std::size_t>(at) < bytes_.size() ? bytes_[static_cast<std::size_t>(at)] : End;
    }
    bool atEnd() const { return position_ < 0 || static_cast<std::size_t>(position_) >= bytes_.size(); }
    // End and Halt stay on their own byte, so the sequence halts there.
    void stepBack() { --position_; }
    void jumpTo(int position) { position_ = position; }

private:
    std::span<const std::uint8_t> bytes_;
    int& position_;
};

// Jumps one sequence asks of the other, carried out after both have run.
struct Jumps {
    int volume = 0;
    int waveform = 0;
};

void restart(const Instrument& ins, ChannelState& cs) {
    SynthSequenceState& s = cs.synth;
    s.savedPeriod = cs.period;
    s.volumeWait = s.countdown = s.volumePosition = 0;
    s.waveformWait = s.waveformCountdown = s.waveformPosition = 0;
    s.volumeSpeed = ins.synthVolumeSpeed;
    s.waveformSpeed = ins.synthWaveformSpeed;
}

void runVolumeSequence(const Instrument& ins, ChannelState& cs, Jumps& jumps) {
    SynthSequenceState& s = cs.synth;
    // A wait of 2 skips the next two runs and the third reads on. The volume slide is added by the
    // caller, so it continues meanwhile.
    if (s.volumeWait > 0) {
        --s.volumeWait;
        return;
    }
    SequenceCursor seq(ins.synthVolumeSequence, s.volumePosition);
    const int b = seq.next();
    switch (b) {
    case Speed: s.volumeSpeed = seq.next(); break;
    case Wait: s.volumeWait = seq.next(); break;
    case SlideDown: s.volumeChange = -seq.next(); break;
    case SlideUp: s.volumeChange = seq.next(); break;
    // These do nothing here, but their operand must still be consumed or the next run would take
    // it for a command or a volume.
    case VibratoDepth:
    case VibratoRate: seq.next(); break;
    case JumpOther: jumps.waveform = seq.next(); break;
    case Halt:
    case End: seq.stepBack(); break;
    case Jump: seq.jumpTo(seq.next() + 1); break;
    default:
        if (b <= MaxVolume) cs.volume = b;
        break;
    }
}

// Returns the sample to switch to, or -1.
int runWaveformSequence(const Instrument& ins, ChannelState& cs, Jumps& jumps) {
    SynthSequenceState& s = cs.synth;
    if (s.waveformWait > 0) {
        --s.waveformWait;
        return -1;
    }
    SequenceCursor seq(ins.synthWaveformSequence, s.waveformPosition);
    const int w = seq.next();
    switch (w) {
    case Speed: s.waveformSpeed = seq.next(); break;
    case Wait: s.waveformWait = seq.next(); break;
    case SlideDown: s.pitchChange = seq.next(); break;
    case SlideUp: s.pitchChange = -seq.next(); break;
    case VibratoDepth: cs.vibratoDepth = seq.next(); break;
    case VibratoRate: cs.vibratoRate = seq.next(); break;
    case ResetPeriod: cs.period = s.savedPeriod; break;
    case VibratoWaveform: cs.vibratoWaveform = seq.next(); break;
    case JumpOther: jumps.volume = seq.next(); break;
    case Halt:
    case End: seq.stepBack(); break;
    case SkipStart:
        // Past the end every byte reads as End and never as SkipEnd, so without the atEnd test an
        // unclosed skip would loop forever.
        while (!seq.atEnd() && seq.next() != SkipEnd) {}
        break;
    case Jump: seq.jumpTo(seq.next() + 1); break;
    default:
        if (w < ins.subInstrumentCount && w < static_cast<int>(ins.subInstruments.size())) {
            const int sample = ins.subInstruments[static_cast<std::size_t>(w)].sampleIndex;
            // Only a real change is reported, so a sequence that repeats its waveform does not ask
            // for another switch.
            if (sample != cs.sample) {
                cs.sample = sample;
                return sample;
            }
        }
        break;
    }
    return -1;
}

}  // namespace

int runSynthSequences(const Instrument& ins, ChannelState& cs, bool newInstrument) {
    if (ins.synthVolumeSequence.empty() || ins.synthWaveformSequence.empty()) return -1;
    SynthSequenceState& s = cs.synth;
    if (newInstrument) restart(ins, cs);
    // Tested before the countdown, so a Speed command of 0 stops both sequences from the next tick
    // until a new instrument restarts them.
    if (s.volumeSpeed < 1) return -1;
    if (s.countdown != 0) {
        --s.countdown;
        return -1;
    }
    // Speed 6 runs now and then lets five calls pass. It is loaded before the sequences run, so a
    // Speed command read in this run first counts at the next reload.
    s.countdown = s.volumeSpeed - 1;

    Jumps jumps;
    runVolumeSequence(ins, cs, jumps);
    const int sample = runWaveformSequence(ins, cs, jumps);
    // The slide also acts on a volume set in this same run: 32 with a change of -2 plays at 30.
    cs.volume = std::clamp(cs.volume + s.volumeChange, 0, MaxVolume);
    // Applied last, a jump overrides wherever the other sequence has just moved to. A wait in
    // progress there still runs out first, and 0 means no jump was asked for.
    if (jumps.waveform != 0) s.waveformPosition = jumps.waveform;
    if (jumps.volume != 0) s.volumePosition = jumps.volume;
    return sample;
}

}  // namespace trv
