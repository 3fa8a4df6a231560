// Row start: an Event selects the instrument, starts the note on a voice,
// sets the volume and applies its two effects.
#include <algorithm>

#include "base/pitch.h"
#include "mixer/driver_layer.h"
#include "model/effects.h"
#include "model/flags.h"
#include "player/channel_engine.h"
#include "player/song_commands.h"

namespace trv {

void ChannelEngine::allocate(int slots, int moduleChannels) {
    channels_.assign(static_cast<std::size_t>(std::max(slots, moduleChannels)), ChannelState{});
    moduleChannels_ = moduleChannels;
}

void ChannelEngine::initialChannelState() {
    std::fill(channels_.begin(), channels_.end(), ChannelState{});
    for (int c = 0; c < moduleChannels_ && c < kMaxChannels; ++c) {
        ChannelState& cs = channel(c);
        cs.channelPan = std::clamp(module_.channels[static_cast<std::size_t>(c)].pan, 0, 255);
        // The channel (track) volumes of the formats that store them.
        cs.channelVolume = std::clamp(module_.channels[static_cast<std::size_t>(c)].volume, 0, 64);
        cs.filterCutoff = kFilterOpen;
    }
}

const Instrument* ChannelEngine::instrumentAt(int index) const {
    if (index < 0 || index >= module_.header.instrumentCount) return nullptr;
    if (static_cast<std::size_t>(index) >= module_.instruments.size()) return nullptr;
    const Instrument& ins = module_.instruments[static_cast<std::size_t>(index)];
    if (ins.subInstrumentCount < 1 || ins.subInstruments.empty()) return nullptr;
    return &ins;
}

const SubInstrument* ChannelEngine::subInstrumentFor(int instrument, int key) const {
    const Instrument* ins = instrumentAt(instrument);
    if (!ins || key < 0 || key >= 96) return nullptr;
    const int sub = ins->keyMap.subInstrument[static_cast<std::size_t>(key)];
    if (sub == 0xFF || sub >= ins->subInstrumentCount || static_cast<std::size_t>(sub) >= ins->subInstruments.size())
        return nullptr;
    return &ins->subInstruments[static_cast<std::size_t>(sub)];
}

int ChannelEngine::keyTranspose(int instrument, int key) const {
    const Instrument* ins = instrumentAt(instrument);
    if (!ins || key < 0 || key >= 96) return 0;
    return ins->keyMap.transpose[static_cast<std::size_t>(key)];
}

const SubInstrument* ChannelEngine::firstSubInstrument(int instrument) const {
    const Instrument* ins = instrumentAt(instrument);
    return ins ? &ins->subInstruments.front() : nullptr;
}

bool ChannelEngine::linear() const { return (module_.header.flags & hdr::LinearPeriods) != 0; }

namespace {

bool isNoteDelay(int code, int param) { return code == fx::Extended && (param >> 4) == fx::ext::NoteDelay; }

// The note delay an Event asks for, in ticks; 0 for none.
int noteDelayOf(const Event& e) {
    const auto delay = [](int code, int param) { return isNoteDelay(code, param) ? param & 0x0F : 0; };
    return std::max(delay(e.effect, e.param), delay(e.effect2, e.param2));
}

Event withoutNoteDelay(const Event& e) {
    Event out = e;
    if (isNoteDelay(out.effect, out.param)) out.effect = out.param = 0;
    if (isNoteDelay(out.effect2, out.param2)) out.effect2 = out.param2 = 0;
    return out;
}

// What a row whose note is delayed does at its first tick: its effects
// (and with Protracker its instrument); the note, its volume and otherwise
// its instrument wait for their tick.
Event withoutNoteFields(const Event& e, bool keepInstrument) {
    Event out = e;
    out.note = out.volume = 0;
    if (!keepInstrument) out.instrument = 0;
    return out;
}

// What a delayed note brings at its tick: the commands on the song and the
// row (jumps, speed, loops, pattern delay) acted at the row's first tick
// and must not act twice.
Event delayedPart(const Event& e, bool s3mParameters) {
    const auto rowWide = [s3mParameters](int code, int param) {
        int globalSlide = 0, tempoSlide = 0;  // copies: the row's memories stay untouched
        if (decodeSongCommand(code, param, s3mParameters, {globalSlide, tempoSlide}).action != SongAction::NotSong)
            return true;
        const int x = param >> 4;
        return code == fx::Extended && (x == fx::ext::PatternLoop || x == fx::ext::PatternDelay);
    };
    Event out = e;
    if (rowWide(out.effect, out.param)) out.effect = out.param = 0;
    if (rowWide(out.effect2, out.param2)) out.effect2 = out.param2 = 0;
    return out;
}

}  // namespace

int ChannelEngine::processEvent(const Event& given, int channel, bool firstAttempt) {
    ChannelState& cs = this->channel(channel);
    cs.delayedEventTick = 0;
    takeHandOver(cs);
    const int delay = noteDelayOf(given);
    const Event event = withoutNoteDelay(given);
    if (delay == 0) return playEvent(event, channel, firstAttempt);
    // The trackers hold a delayed note back, with its volume (and, but in
    // Protracker, its instrument): the note playing sounds on until the
    // delayed one starts at its tick. One delayed beyond the row's last
    // tick never starts.
    const int r = playEvent(withoutNoteFields(event, has(flags::ProtrackerNoteDelay)), channel, firstAttempt);
    if (delay < song_.rowTicks) {
        cs.delayedEvent = event;
        cs.delayedEventTick = delay;
    } else if (event.note >= 1 && event.note <= note::Last) {
        handOverDroppedNote(event.note - 1, cs);
    }
    return r;
}

// Protracker stores a dropped delayed note's period (and its instrument's
// finetune) on its row without playing it; from the next row on the old
// sample plays at that period, and the effects there slide and vibrate it.
void ChannelEngine::handOverDroppedNote(int key, ChannelState& cs) {
    if (!has(flags::ProtrackerNoteDelay)) return;
    const SubInstrument* sub = subInstrumentFor(cs.instrument, key);
    if (!sub || !(cs.flags & chf::ValidInstrument)) return;
    cs.handOverKey = key + sub->transpose + keyTranspose(cs.instrument, key);
    cs.handOverFinetune = sub->finetune;
}

void ChannelEngine::takeHandOver(ChannelState& cs) {
    if (cs.handOverKey < 0) return;
    // The voice keeps its note: the period alone carries the new pitch.
    cs.finetune = cs.handOverFinetune;
    cs.period = cs.portaTarget = notePeriod(cs.handOverKey, linear());
    cs.handOverKey = -1;
}

// A delayed note's tick: its Event plays as a row would (on a second
// attempt: no later turn is left in this tick).
void ChannelEngine::startDelayedNote(int channel, ChannelState& cs) {
    cs.delayedEventTick = 0;
    playEvent(delayedPart(cs.delayedEvent, has(flags::S3mParameters)), channel, false);
}

int ChannelEngine::playEvent(const Event& event, int channel, bool firstAttempt) {
    ChannelState& cs = this->channel(channel);
    EventPlan plan;
    plan.note = event.note;
    plan.current = cs.instrument;

    readInstrumentField(event, channel, cs, plan);
    readNoteField(event, channel, cs, plan);
    chooseKeyAndSample(channel, cs, plan);
    if (!startNoteOnVoice(channel, firstAttempt, cs, plan)) return drv::NoVoice;
    resetRowState(cs, plan);
    swapSampleUnderNote(channel, event, cs);
    takeVolumeField(event.volume, cs);
    // The trackers keep the last sample offset for a later O00 / 900, with or
    // without an instrument. Protracker's 9xx quirk moves the sample's start
    // itself, which an instrument puts back.
    const bool offsetQuirk = has(flags::SampleOffsetDoubling);
    if (has(flags::ClearOffsetMemory) || (offsetQuirk && (cs.flags & chf::InstrumentGiven))) cs.sampleOffset = 0;

    // The volume column's command first, then the effect column.
    applyEffect(channel, event.note, event.effect2, event.param2, cs);
    applyEffect(channel, event.note, event.effect, event.param, cs);

    if (!(cs.flags & chf::ValidInstrument)) {
        cs.volume = 0;
        return 0;
    }
    if (plan.key >= 0) startNewNote(channel, plan, cs);
    applyInstrumentDefaults(cs);
    return 0;
}

// The instrument field selects the instrument the note plays; what an
// instrument without a note does depends on the format.
void ChannelEngine::readInstrumentField(const Event& event, int channel, ChannelState& cs, EventPlan& plan) {
    if (event.instrument == 0) return;
    int& s = plan.selected;
    int& f = plan.flags;
    s = event.instrument - 1;
    f = chf::TakeDefaultVolume | chf::ResetInstrument | chf::InstrumentGiven;
    if (plan.note == 0 && cs.lastKey == kNone) cs.flags |= chf::DefaultsPending;
    if (has(flags::InstrumentOnlyPending)) {
        // Protracker: an instrument waits for the next note; a note that
        // took the pending instrument leaves it as the current one.
        if (cs.flags & chf::TookPending) {
            plan.current = cs.pendingInstrument;
            cs.flags &= ~chf::TookPending;
        }
    } else if (validInstrument(s)) {
        // Fast Tracker II: an instrument alone resets the volume, or
        // replays the last key when it is another instrument.
        if (plan.note == 0 && has(flags::InstrumentWithoutNote)) {
            if (s == plan.current) f = chf::TakeDefaultVolume | chf::InstrumentGiven;
            else plan.note = cs.lastKey + 1;
        }
        plan.current = s;
    } else {
        if (!has(flags::KeepChannelOnMissingInstrument)) drivers_.resetChannel(channel);
        if (has(flags::IgnoreMissingInstrument)) {
            s = kNone;
            f = 0;
        }
    }
    cs.pendingInstrument = s;
}

// The note field: fade, cut and key off act at once; under a tone
// portamento the note may only become its target; a plain note takes the
// instrument given with it or the pending one. Without a note to play the
// channel's instrument stays selected.
void ChannelEngine::readNoteField(const Event& event, int channel, ChannelState& cs, EventPlan& plan) {
    // Any tone portamento (alone, with a volume slide, or in the volume column).
    const auto portamento = [](int code) { return code == fx::TonePorta || code == fx::TonePortaVolSlide; };
    const bool tonePorta = portamento(event.effect) || portamento(event.effect2);
    int& n = plan.note;
    int& f = plan.flags;
    int& s = plan.selected;
    if (n != 0) {
        if (n == note::Fade) {
            cs.flags |= chf::Fade;
            f &= ~(chf::TakeDefaultVolume | chf::ResetInstrument);
        } else if (n == note::Cut) {
            drivers_.resetChannel(channel);
        } else if (n == note::KeyOff) {
            cs.flags = (cs.flags | chf::KeyOff) & ~chf::KeyOffByEffect;
            f &= ~(chf::TakeDefaultVolume | chf::ResetInstrument);
        } else if (tonePorta) {
            if (has(flags::PortaSwitchesInstrument) && event.instrument != 0 && s != cs.instrument) {
                f |= chf::InstrumentGiven;
                plan.current = s;
            } else {
                n = 0;   // the note only becomes the portamento target
            }
        } else if (f & chf::InstrumentGiven) {
            plan.current = s;
        } else {
            s = cs.pendingInstrument;
            f |= chf::TookPending;
            if (options_.noteRestartsInstrument) f |= chf::ResetInstrument;
            // On a channel that has played nothing yet there is no current
            // instrument to keep: the pending one becomes current at once.
            if (!validInstrument(plan.current)) plan.current = s;
        }
    }
    if (n == 0 || n > note::Last) s = plan.current;
}

// The key and the sample a played note starts: from the selected
// instrument's key map. A note without a valid instrument silences the
// channel unless the format keeps it.
void ChannelEngine::chooseKeyAndSample(int channel, ChannelState& cs, EventPlan& plan) {
    const int n = plan.note;
    if (validInstrument(plan.selected)) plan.flags |= chf::ValidInstrument;
    if (n < 1 || n > note::Last) return;
    cs.lastKey = n - 1;
    if (plan.flags & chf::ValidInstrument) {
        plan.sub = subInstrumentFor(plan.selected, n - 1);
        if (!plan.sub) {
            plan.flags &= ~(chf::InstrumentGiven | chf::ResetInstrument | chf::TakeDefaultVolume);
        } else {
            // A sample recorded at a low rate takes a transpose that can carry
            // a low note below the lowest key: it still plays, at that key.
            plan.key = std::max(0, (n - 1) + plan.sub->transpose + keyTranspose(plan.selected, n - 1));
            plan.sample = plan.sub->sampleIndex;
            if (cs.flags & chf::DefaultsPending) plan.flags |= chf::TakeDefaultVolume | chf::ResetInstrument;
            cs.flags &= ~chf::DefaultsPending;
        }
    } else if (!has(flags::KeepChannelWithoutInstrument)) {
        drivers_.resetChannel(channel);
    }
}

// Starts the chosen sample on a voice. False when no voice was free on a
// first attempt; on the second the note stays silent, but the rest of the
// Event (volume, speed, jumps) still counts, as the song scan assumed. An
// old note the voice layer moved to another slot takes this channel's
// state along.
bool ChannelEngine::startNoteOnVoice(int channel, bool firstAttempt, ChannelState& cs, EventPlan& plan) {
    if (plan.sample < 0) return true;
    const SubInstrument& sub = *plan.sub;
    const int r = drivers_.startNote({.channel = channel,
                                      .instrument = plan.selected,
                                      .sample = plan.sample,
                                      .note = std::max(0, plan.key),
                                      .action = sub.newNoteAction,
                                      .duplicateCheck = sub.duplicateCheckType,
                                      .duplicateAction = sub.duplicateCheckAction,
                                      .firstAttempt = firstAttempt});
    if (r < 0) {
        if (firstAttempt) return false;
        plan.key = -1;
        return true;
    }
    if (r != channel && r >= 0 && r < slotCount()) channels_[static_cast<std::size_t>(r)] = cs;
    cs.sample = plan.sample;
    return true;
}

// The row's own state starts afresh; the persistent flags stay.
void ChannelEngine::resetRowState(ChannelState& cs, const EventPlan& plan) {
    cs.retrigInterval = 0;
    cs.noteSlide = cs.fineNoteSlide = 0;
    // Scream Tracker 2 stays at the last arpeggio note until a note comes.
    const int held = has(flags::ArpeggioHoldsPitch) && plan.key < 0 ? cs.arpeggio[static_cast<std::size_t>(cs.arpeggioIndex)] : 0;
    cs.arpeggio = {held, held, held};
    cs.arpeggioIndex = 0;
    cs.flags = plan.flags | (cs.flags & chf::Persistent);
    if (validInstrument(plan.current)) cs.flags |= chf::ValidInstrument;
    else cs.flags &= ~chf::ValidInstrument;
    cs.instrument = plan.current;
}

// Protracker hands the new sample to the voice, which takes it when the
// playing sample's loop ends. Between two looped samples (chip sounds
// whose timbre the instruments sweep) the swap is made at once, which is
// within one loop of Protracker's moment; other samples stay.
void ChannelEngine::swapSampleUnderNote(int channel, const Event& event, ChannelState& cs) {
    if (!has(flags::SampleSwap) || event.instrument == 0 || event.note != 0) return;
    const SubInstrument* sub = subInstrumentFor(cs.instrument, cs.lastKey);
    if (!sub || sub->sampleIndex == cs.sample || drivers_.voiceState(channel) < 0) return;
    const auto looped = [this](int sample) {
        return sample >= 0 && static_cast<std::size_t>(sample) < module_.samples.size() &&
               (module_.samples[static_cast<std::size_t>(sample)].flags & smp::Loop) != 0;
    };
    if (!looped(cs.sample) || !looped(sub->sampleIndex)) return;
    drivers_.setChannelPatch(channel, sub->sampleIndex);
    cs.sample = sub->sampleIndex;
}

// The volume field (volume + 1; 0 = none) overrides the default volume.
void ChannelEngine::takeVolumeField(int volume, ChannelState& cs) {
    if (volume == 0) return;
    cs.volume = volume - 1;
    cs.flags = (cs.flags & ~chf::TakeDefaultVolume) | chf::VolumeGiven;
}

// A new key: the voice starts at the sample offset, and the note's period,
// pan, finetune and waveform positions start afresh.
void ChannelEngine::startNewNote(int channel, const EventPlan& plan, ChannelState& cs) {
    cs.note = plan.key;
    // Only a note with an offset command starts into the sample; with the
    // quirk every note starts at the moved start.
    const bool offset = (cs.flags & chf::OffsetGiven) || has(flags::SampleOffsetDoubling);
    drivers_.setChannelPosition(channel, offset ? cs.sampleOffset : 0);
    // Protracker plays a repeated 9xx on from where the last one ended.
    if ((cs.flags & chf::OffsetGiven) && has(flags::SampleOffsetDoubling)) cs.sampleOffset *= 2;
    cs.flags &= ~chf::OffsetGiven;
    if (!(cs.flags & chf::PanSetByEffect)) cs.notePan = plan.sub->pan;
    if (!(cs.flags & chf::FinetuneSetByEffect)) cs.finetune = plan.sub->finetune;
    cs.period = cs.portaTarget = notePeriod(plan.key, linear());
    cs.vibratoPos = cs.tremoloPos = 0;
    cs.flags |= chf::NewNote;
    // Scream Tracker's tremor starts its cycle again with every note.
    if (options_.tremor == TremorRule::ScreamTracker) cs.tremorPhase = TremorPhase::Idle;
}

// The instrument's defaults for the last key: a reset instrument restarts
// fadeout, envelopes, auto-vibrato and filter; the default volume is taken
// unless the Event gave one.
void ChannelEngine::applyInstrumentDefaults(ChannelState& cs) {
    if (cs.lastKey == kNone) return;
    const SubInstrument* ks = subInstrumentFor(cs.instrument, cs.lastKey);
    if (!ks) return;
    if (cs.flags & chf::ResetInstrument) {
        const SubInstrument* first = firstSubInstrument(cs.instrument);
        cs.fadeout = 65536;
        cs.flags &= ~(chf::Fade | chf::KeyOff | chf::KeyOffByEffect);
        cs.sampleGlobalVolume = ks->globalVolume;
        cs.autoVibratoSweep = first->vibratoSweep;
        cs.autoVibratoPos = 0;
        cs.volumeEnvPos = cs.panEnvPos = cs.freqEnvPos = 0;
        if (options_.tremor == TremorRule::FastTracker) cs.tremorPhase = TremorPhase::Idle;
        // A filter command in the same row outweighs the instrument's settings.
        if (!(cs.flags & chf::CutoffSetByEffect))
            cs.filterCutoff = (first->filterCutoff & 0x80) ? ((first->filterCutoff & 0xFF) - 128) * 2 : kFilterOpen;
        if (!(cs.flags & chf::ResonanceSetByEffect))
            cs.filterResonance = (first->filterResonance & 0x80) ? ((first->filterResonance & 0xFF) - 128) * 2 : 0;
    }
    if (cs.flags & chf::TakeDefaultVolume) {
        cs.volume = ks->volume;
        cs.flags |= chf::VolumeGiven | chf::NewNote;
    }
    if (has(flags::VolumeScaledAtSet) && (cs.flags & chf::VolumeGiven))
        cs.volume = cs.volume * options_.globalVolume / std::max(1, maxVolume());
}

}  // namespace trv
