// Row start: an Event selects the instrument, starts the note on a voice,
// sets the volume and applies its two effects.
#include <algorithm>

#include "mixer/driver_layer.h"
#include "model/effects.h"
#include "model/flags.h"
#include "player/channel_engine.h"
#include "base/pitch.h"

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

// The note delay an Event asks for, in ticks; 0 for none.
int noteDelayOf(const Event& e) {
    const auto delay = [](int code, int param) {
        return code == fx::Extended && (param >> 4) == fx::ext::NoteDelay ? param & 0x0F : 0;
    };
    return std::max(delay(e.effect, e.param), delay(e.effect2, e.param2));
}

// The Event without its note and note delay.
Event withoutNote(const Event& e) {
    Event out = e;
    out.note = 0;
    if (out.effect == fx::Extended && (out.param >> 4) == fx::ext::NoteDelay) out.effect = out.param = 0;
    if (out.effect2 == fx::Extended && (out.param2 >> 4) == fx::ext::NoteDelay) out.effect2 = out.param2 = 0;
    return out;
}

}  // namespace

int ChannelEngine::processEvent(const Event& given, int channel, bool firstAttempt) {
    ChannelState& cs = this->channel(channel);
    // A delayed note whose delay outlasted its row never sounds.
    if (cs.noteDelay > 0 && (cs.flags & chf::NewNote)) drivers_.resetChannel(channel);
    // A note delayed beyond the row's last tick is dropped before it takes
    // the voice (Protracker): the note already playing goes on.
    const bool delayedPastRow = given.note >= 1 && given.note <= note::Last && noteDelayOf(given) >= song_.rowTicks;
    const Event& event = delayedPastRow ? withoutNote(given) : given;
    EventPlan plan;
    plan.note = event.note;
    plan.current = cs.instrument;

    readInstrumentField(event, channel, cs, plan);
    readNoteField(event, channel, cs, plan);
    chooseKeyAndSample(channel, cs, plan);
    if (!startNoteOnVoice(channel, firstAttempt, cs, plan)) return drv::NoVoice;
    resetRowState(cs, plan);
    takeVolumeField(event.volume, cs);
    if ((cs.flags & chf::InstrumentGiven) || has(flags::ClearOffsetMemory)) cs.sampleOffset = 0;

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
            plan.key = (n - 1) + plan.sub->transpose + keyTranspose(plan.selected, n - 1);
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
    cs.noteDelay = 0;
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
    cs.noteStart = cs.sampleOffset;
    drivers_.setChannelPosition(channel, cs.sampleOffset);
    // Protracker plays a repeated 9xx on from where the last one ended.
    if ((cs.flags & chf::OffsetGiven) && has(flags::SampleOffsetDoubling)) cs.sampleOffset *= 2;
    cs.flags &= ~chf::OffsetGiven;
    if (!(cs.flags & chf::PanSetByEffect)) cs.notePan = plan.sub->pan;
    if (!(cs.flags & chf::FinetuneSetByEffect)) cs.finetune = plan.sub->finetune;
    cs.period = cs.portaTarget = notePeriod(plan.key, linear());
    cs.vibratoPos = cs.tremoloPos = 0;
    cs.flags |= chf::NewNote;
    // Scream Tracker's tremor starts its cycle again with every note.
    if (!has(flags::ImpulseTremor) && !has(flags::FastTrackerTremor)) cs.tremorPhase = TremorPhase::Idle;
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
        if (has(flags::FastTrackerTremor)) cs.tremorPhase = TremorPhase::Idle;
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
