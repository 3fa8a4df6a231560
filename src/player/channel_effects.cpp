// Tick-0 actions of the internal effect codes.
#include <algorithm>
#include <cstdlib>

#include "mixer/driver_layer.h"
#include "model/effects.h"
#include "model/flags.h"
#include "player/channel_engine.h"
#include "base/pitch.h"
#include "player/song_commands.h"
#include "player/song_walk.h"
#include "player/tables.h"

namespace trv {
namespace {

// Turns one effect code and its parameter into changes of channel state, song state, options or
// module settings, or into a call on the driver layer. applyEffect offers the code to the song,
// pitch and volume handlers in turn; a handler that returns true ends the search, and what is left
// goes to applyChannelSetting and from there, for extended commands, to applyExtended. Slides are
// not carried out here: the handlers leave a flag and a signed amount in ChannelState for later
// steps. The portamento, volume and channel volume slides meet in slideAction, which also serves
// the combined effects.
constexpr int hi(int p) { return (p >> 4) & 0xF; }
constexpr int lo(int p) { return p & 0xF; }

// Codes of the S7x instrument control.
constexpr int kPastNoteCut = 0, kPastNoteOff = 1, kPastNoteFade = 2;
// S7x values 3..6 set the new-note action nna::Cut..nna::Fade.
constexpr int kNnaFirst = 3, kNnaLast = 6;

// Retrigger on every y-th tick of the row (y = 0: the last interval again)
// with a volume change. The countdown also runs on tick 0, so it starts one
// higher than the interval it reloads: E92 retriggers at ticks 2 and 4, as
// in the trackers, not every third tick.
void startRetrigger(ChannelState& cs, int y, int kind) {
    // The resolved interval is written back to the memory, so a run of zero parameters keeps
    // repeating it. With y = 3 the countdown starts at 4; with no interval given so far it stays 0
    // and not 1.
    const int interval = y != 0 ? y : cs.retrigMemory;
    cs.retrigInterval = cs.retrigMemory = interval;
    cs.retrigCountdown = interval != 0 ? interval + 1 : 0;
    cs.retrigKind = kind;
}

}  // namespace

void ChannelEngine::tonePortaTarget(int eventNote, ChannelState& cs) {
    // A row without a playable note leaves portaTarget alone, so a portamento spread over several
    // rows keeps heading for the note that began it.
    if (eventNote < 1 || eventNote > note::Last || !validInstrument(cs.instrument)) return;
    const int key = eventNote - 1;
    int target = key;
    // Both transposes are looked up with the untransposed key, since that is what selects the
    // sub-instrument; only the sum becomes a period.
    if (const SubInstrument* sub = subInstrumentFor(cs.instrument, key)) target += sub->transpose;
    target += keyTranspose(cs.instrument, key);
    // Negative transposes can push a low key below 0, so the sum is held at 0 before the
    // conversion.
    cs.portaTarget = notePeriod(std::max(0, target), linear());
}

// The slides that share the Scream Tracker parameter memory (rule of
// flag S3mParameters): portamento up/down, volume slide, channel volume slide.
void ChannelEngine::slideAction(int channel, int code, int p, ChannelState& cs) {
    // Up and down portamento share one memory, and any code not named here uses the volume
    // slide's. The combined effects pass fx::VolumeSlide and so share that one too.
    int* memory = code == fx::ChannelVolumeSlide ? &cs.channelVolumeSlideMemory
                  : (code == fx::PortaUp || code == fx::PortaDown) ? &cs.portaMemory
                                                                   : &cs.volumeSlideMemory;
    if (has(flags::S3mParameters)) {
        // The recall comes before the nibbles are read, so a remembered fine slide repeats as a
        // fine one: F2 followed by 00 is handled as F2 again.
        if (p == 0 && *memory != 0) p = *memory;
        const int x = hi(p), y = lo(p);
        if (code == fx::PortaUp || code == fx::PortaDown) {
            // A higher pitch is a shorter period, hence the negative sign for upward slides. Up
            // with E3 gives -3, up with F3 gives -12.
            const int sign = code == fx::PortaUp ? -1 : 1;
            if (x == 0xE) {                 // extra fine: quarter periods
                *memory = p;
                cs.flags |= chf::FinePitchSlide;
                cs.finePitchSlide = sign * y;
                return;
            }
            if (x == 0xF) {                 // fine: whole periods at row start
                *memory = p;
                cs.flags |= chf::FinePitchSlide;
                if (y != 0) cs.finePitchSlide = sign * 4 * y;
                return;
            }
        } else {
            const bool chanVol = code == fx::ChannelVolumeSlide;
            int fine = 0;
            bool isFine = false;
            // A fine slide needs a nonzero amount in the other nibble: F3 gives -3 and 3F gives
            // +3. F0 and 0F fail both tests and go on below as ordinary slides of +15 and -15.
            if ((x == 0xF || x == 0xE) && y != 0) {
                fine = -y;
                isFine = true;
            } else if ((y == 0xF || y == 0xE) && x != 0) {
                fine = x;
                isFine = true;
            }
            if (isFine) {
                *memory = p;
                if (chanVol) {
                    cs.flags |= chf::FineChannelVolumeSlide;
                    cs.fineChannelVolumeSlide = fine;
                } else {
                    cs.flags |= chf::FineVolumeSlide;
                    cs.fineVolumeSlide = fine;
                }
                return;
            }
        }
    }
    *memory = p;
    const int x = hi(p), y = lo(p);
    switch (code) {
    case fx::PortaUp:
        cs.flags |= chf::PitchSlide;
        // Zero reuses the size of the last slide but takes the direction from the code: after a
        // downward slide of 5, a zero upward one gives -5.
        cs.pitchSlide = p != 0 ? -p : -std::abs(cs.pitchSlide);
        break;
    case fx::PortaDown:
        cs.flags |= chf::PitchSlide;
        cs.pitchSlide = p != 0 ? p : std::abs(cs.pitchSlide);
        break;
    case fx::ChannelVolumeSlide:
        cs.flags |= chf::ChannelVolumeSlide;
        // The high nibble raises and the low one lowers: 40 gives +4, 04 gives -4. Zero keeps the
        // last amount.
        if (p != 0) cs.channelVolumeSlide = x - y;
        break;
    default:   // volume slide
        cs.flags |= chf::VolumeSlide;
        if (p != 0) cs.volumeSlide = x - y;
        break;
    }
    (void)channel;
}

// The order matters only through the return values: a code that an earlier handler claims never
// reaches a later one, even if it changed nothing. Codes that no handler knows are dropped without
// effect.
void ChannelEngine::applyEffect(int channel, int eventNote, int code, int p, ChannelState& cs) {
    if (applySongEffect(code, p, cs)) return;
    if (applyPitchEffect(channel, eventNote, code, p, cs)) return;
    if (applyVolumeEffect(channel, code, p, cs)) return;
    applyChannelSetting(channel, code, p, cs);
}

// Effects on the whole song: jumps, breaks, speed, tempo, global volume
// and tempo slides.
bool ChannelEngine::applySongEffect(int code, int p, ChannelState& cs) {
    const SongCommand command =
        decodeSongCommand(code, p, has(flags::S3mParameters), {song_.globalSlide, cs.tempoSlideMemory});
    switch (command.action) {
    case SongAction::NotSong: return false;
    // Still a song command, so the function answers true and the code is not offered to the other
    // handlers.
    case SongAction::NoChange: break;
    case SongAction::PositionJump:
        // A jump sets only the order and a break only the row, so both on one row combine: the
        // song goes on at the given row of the given order.
        song_.breakFlag = 1;
        song_.jumpOrder = command.value;
        break;
    case SongAction::PatternBreak:
        song_.breakFlag = 1;
        song_.nextRow = command.value;
        break;
    case SongAction::SetSpeed: song_.speed = command.value; break;
    case SongAction::SetTempo:
        song_.tempo = command.value;
        // Tempo and tempo code exclude each other; -1 marks that the plain tempo is in force. The
        // tick time is derived from the tempo and has to change with it.
        song_.tempoCode = -1;
        song_.tickTime = options_.tickBase / command.value;
        break;
    case SongAction::SetTempoCode:
        // A code without a valid tick length leaves code, tempo and tick time as they were, so the
        // three stay in agreement.
        if (const TickLength length = tempoCodeLength(module_, command.value); length.valid()) {
            song_.tempoCode = command.value;
            song_.tempo = tempoOfLength(length);
            song_.tickTime = tickTimeOf(module_, options_.tickBase, song_.tempo, song_.tempoCode);
        }
        break;
    case SongAction::SetGlobalVolume: options_.globalVolume = std::min(command.value, maxGlobalVolume()); break;
    case SongAction::GlobalVolumeSlide: song_.globalSlideActive = 1; break;
    case SongAction::TempoSlide: song_.tempoSlide = command.value; break;
    }
    return true;
}

// Effects on the channel's pitch: arpeggio, slides, portamentos, vibrato,
// finetune (the combined tone portamento and vibrato volume slides too).
bool ChannelEngine::applyPitchEffect(int channel, int eventNote, int code, int p, ChannelState& cs) {
    const int x = hi(p), y = lo(p);
    switch (code) {
    case fx::Arpeggio:
        // Each nibble is a semitone count scaled to hundredths: 47 gives offsets 0, 400 and 700.
        // Zero leaves the stored arpeggio untouched.
        if (p != 0) cs.arpeggio = {0, x * 100, y * 100};
        return true;
    case fx::PortaUp:
    case fx::PortaDown:
        slideAction(channel, code, p, cs);
        return true;
    case fx::TonePorta:
        if (!(cs.flags & chf::ValidInstrument)) return true;
        // The target has to be set before the direction, which compares the current period with
        // it.
        tonePortaTarget(eventNote, cs);
        cs.portaDirection = cs.period < cs.portaTarget ? 1 : -1;
        if (p != 0) cs.portaSpeed = p;
        cs.flags |= chf::TonePorta;
        return true;
    case fx::Vibrato:
    case fx::DoubleVibrato:
        cs.flags |= chf::Vibrato;
        // The doubling applies to the nibble just read, not to the stored value, so a zero nibble
        // keeps the old value without doubling it again. A double vibrato of 34 stores rate 6 and
        // depth 8.
        if (y != 0) cs.vibratoDepth = code == fx::DoubleVibrato ? 2 * y : y;
        if (x != 0) cs.vibratoRate = code == fx::DoubleVibrato ? 2 * x : x;
        return true;
    case fx::TonePortaVolSlide:
        // Only the portamento half needs an instrument; the volume slide below runs either way.
        // The parameter belongs to that slide, so portaSpeed keeps its last value.
        if (cs.flags & chf::ValidInstrument) {
            tonePortaTarget(eventNote, cs);
            cs.portaDirection = cs.period < cs.portaTarget ? 1 : -1;
            cs.flags |= chf::TonePorta;
        }
        slideAction(channel, fx::VolumeSlide, p, cs);
        return true;
    case fx::VibratoVolSlide:
        cs.flags |= chf::Vibrato;
        // The parameter is the slide's alone; the vibrato goes on with the rate and depth already
        // stored.
        slideAction(channel, fx::VolumeSlide, p, cs);
        return true;
    case fx::ExtraFinePorta:
        cs.flags |= chf::FinePitchSlide;
        // The amounts are in the same unit as the extra fine slides of slideAction: 13 gives -3, a
        // quarter of what a fine slide by 3 gives.
        if (x == 1) cs.finePitchSlide = -y;
        else if (x == 2) cs.finePitchSlide = y;
        return true;
    case fx::NoteSlideUp: cs.noteSlide = p; return true;
    case fx::NoteSlideDown: cs.noteSlide = -p; return true;
    case fx::FineNoteSlideUp: cs.fineNoteSlide = p; return true;
    case fx::FineNoteSlideDown: cs.fineNoteSlide = -p; return true;
    case fx::SetFinetune:
        cs.flags |= chf::FinetuneSetByEffect;
        // The parameter is centred on 128: 0 gives -128, 128 gives 0 and 255 gives +127.
        cs.finetune = p - 128;
        return true;
    default:
        return false;
    }
}

// Effects on the channel's volume: set, slides, tremolo, tremor, retrigger, key off.
bool ChannelEngine::applyVolumeEffect(int channel, int code, int p, ChannelState& cs) {
    const int x = hi(p), y = lo(p);
    switch (code) {
    case fx::VolumeSlide:
    case fx::ChannelVolumeSlide:
        slideAction(channel, code, p, cs);
        return true;
    case fx::Tremolo:
        cs.flags |= chf::Tremolo;
        if (x != 0) cs.tremoloRate = x;
        if (y != 0) cs.tremoloDepth = y;
        return true;
    case fx::SetVolume:
        // An explicit volume takes the place of the instrument's default, so the request for the
        // default is withdrawn in the same step.
        cs.flags = (cs.flags & ~chf::TakeDefaultVolume) | chf::VolumeGiven;
        cs.volume = p;
        return true;
    case fx::KeyOff:
        // K00 keys off at once; Kxx counts down xx ticks.
        if (p == 0) cs.flags |= chf::KeyOff | chf::KeyOffByEffect;
        // For K00 this also clears a countdown still running from an earlier Kxx.
        cs.keyOffCountdown = p;
        return true;
    case fx::MultiRetrigger:
        startRetrigger(cs, y, x);
        return true;
    case fx::Tremor:
        // The cycle goes on from where the last tremor row left it.
        cs.flags |= chf::Tremor;
        if (p != 0) cs.tremorParam = p;
        return true;
    case fx::SetChannelVolume:
        // A value above the maximum is ignored, not clamped. The volume written may be that of
        // another channel which this slot shares.
        if (p <= maxVolume()) channelVolumeOf(channel) = p;
        return true;
    case fx::FineChannelVolumeSlide:
        cs.flags |= chf::FineChannelVolumeSlide;
        if (p != 0) cs.fineChannelVolumeSlide = x - y;
        return true;
    case fx::VolumeSlideUpLater:
        // The amount is stored even when it is 0, and volumeSlideMemory is not touched, unlike in
        // slideAction.
        cs.volumeSlide = p;
        cs.flags |= chf::VolumeSlide;
        return true;
    case fx::VolumeSlideDownLater:
        cs.volumeSlide = -p;
        cs.flags |= chf::VolumeSlide;
        return true;
    case fx::VolumeColumnSlide:
        // Kept apart from volumeSlide, so that a volume column slide and a volume slide effect on
        // the same row do not overwrite each other.
        cs.flags |= chf::SecondVolumeSlide;
        if (p != 0) cs.secondVolumeSlide = x - y;
        return true;
    case fx::FineVolumeSlide:
        cs.flags |= chf::FineVolumeSlide;
        cs.fineVolumeSlideMemory = p;
        if (p != 0) cs.fineVolumeSlide = x - y;
        return true;
    default:
        return false;
    }
}

// The remaining settings of the channel and its voice: pan, sample offset,
// the Protracker extended commands, new-note actions, filter, chorus and reverb.
void ChannelEngine::applyChannelSetting(int channel, int code, int p, ChannelState& cs) {
    const int x = hi(p), y = lo(p);
    switch (code) {
    case fx::SetNotePan:
        cs.flags |= chf::PanSetByEffect;
        cs.notePan = p;
        break;
    case fx::SetChannelPan:
        cs.channelPan = p;
        break;
    case fx::PanSlide:
        cs.flags |= chf::PanSlide;
        if (p != 0) cs.panSlide = x - y;
        break;
    case fx::SampleOffset:
        cs.flags |= chf::OffsetGiven;
        // The parameter counts blocks of 256: 12 hex gives 4608. With zero the flag is still set,
        // so the last offset applies again.
        if (p != 0) cs.sampleOffset = p * 256;
        break;
    case fx::Extended:
        applyExtended(channel, p, cs);
        break;
    case fx::ReleaseLoop:
        // A note of the same row has its voice already: it plays once through.
        drivers_.releaseSampleLoop(channel);
        break;
    case fx::InstrumentControl:
        // Values 0 to 2 act on notes already left behind, 3 to 6 choose what happens to later
        // ones. The subtraction relies on the nna values following each other from Cut to Fade: 3
        // gives Cut, 6 gives Cut + 3. Other values do nothing.
        if (p == kPastNoteCut) drivers_.pastNoteAction(channel, nna::Cut);
        else if (p == kPastNoteOff) drivers_.pastNoteAction(channel, nna::Release);
        else if (p == kPastNoteFade) drivers_.pastNoteAction(channel, nna::Fade);
        else if (p >= kNnaFirst && p <= kNnaLast) drivers_.setNewNoteAction(channel, nna::Cut + (p - kNnaFirst));
        break;
    case fx::FilterCutoff:
        cs.filterCutoff = p;
        cs.flags |= chf::CutoffSetByEffect;
        break;
    case fx::FilterResonance:
        cs.filterResonance = p;
        cs.flags |= chf::ResonanceSetByEffect;
        break;
    case fx::ChorusLevel:
        // The level goes into the module's own channel table, not into ChannelState. That table
        // has a fixed size, hence the range check.
        if (channel >= 0 && channel < kMaxChannels) module_.channels[static_cast<std::size_t>(channel)].chorus = p;
        break;
    case fx::ReverbLevel:
        if (channel >= 0 && channel < kMaxChannels) module_.channels[static_cast<std::size_t>(channel)].reverb = p;
        break;
    default:
        break;
    }
}

void ChannelEngine::applyExtended(int channel, int p, ChannelState& cs) {
    const int y = lo(p);
    switch (hi(p)) {
    case fx::ext::FinePortaUp:
        cs.flags |= chf::FinePitchSlide;
        // The factor 4 matches the fine slides of slideAction: 2 gives -8. Zero keeps the size and
        // only turns the sign, so after a downward +8 it gives -8.
        if (y != 0) cs.finePitchSlide = -4 * y;
        else if (cs.finePitchSlide > 0) cs.finePitchSlide = -cs.finePitchSlide;
        break;
    case fx::ext::FinePortaDown:
        cs.flags |= chf::FinePitchSlide;
        if (y != 0) cs.finePitchSlide = 4 * y;
        else if (cs.finePitchSlide < 0) cs.finePitchSlide = -cs.finePitchSlide;
        break;
    case fx::ext::Glissando:
        cs.glissando = y;
        break;
    case fx::ext::VibratoWaveform:
        // Only the two low bits select the waveform, so 6 counts as 2.
        cs.vibratoWaveform = y & 3;
        break;
    case fx::ext::SetFinetune:
        // Spreads the 16 steps over the range of the full effect: 0 gives a finetune of -128, 8
        // gives 0 and 15 gives +112. The note argument can be 0 because that effect does not read
        // it.
        applyEffect(channel, 0, fx::SetFinetune, y * 16, cs);
        break;
    case fx::ext::PatternLoop: {
        // Loop start and count are kept for each channel separately, so loops on different
        // channels do not disturb each other's counters.
        if (channel < 0 || static_cast<std::size_t>(channel) >= song_.loopStart.size()) break;
        const LoopStep step = patternLoopStep(song_.loopStart[static_cast<std::size_t>(channel)],
                                              song_.loopCount[static_cast<std::size_t>(channel)], song_.row, y,
                                              has(flags::LoopStartAfterLoop));
        // Stored one higher than the index, so channel 0 is recorded as 1. If several channels
        // jump back on one row, the last one handled is kept.
        if (step.jumpBack) song_.loopChannel = channel + 1;
        break;
    }
    case fx::ext::TremoloWaveform:
        cs.tremoloWaveform = y & 3;
        break;
    case fx::ext::Retrigger:
        startRetrigger(cs, y, 0);
        break;
    case fx::ext::FineVolumeUp:
        cs.flags |= chf::FineVolumeSlide;
        if (y != 0) cs.fineVolumeSlide = y;
        break;
    case fx::ext::FineVolumeDown:
        cs.flags |= chf::FineVolumeSlide;
        if (y != 0) cs.fineVolumeSlide = -y;
        break;
    case fx::ext::NoteCut:
        // The cut borrows the retrigger countdown, which also runs on tick 0: a cut at tick 3
        // starts at 4. Hence a retrigger and a cut on one row replace each other. retrigMemory is
        // left alone, so a later retrigger with 0 still finds its own interval.
        cs.retrigCountdown = cs.retrigInterval = y + 1;
        cs.retrigKind = kRetrigCut;
        break;
    case fx::ext::PatternDelay:
        song_.patternDelay = y;
        break;
    default:  // (the note delay is processEvent's: it holds the Event back)
        break;
    }
}

}  // namespace trv
