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
        cs.channelVolume = 64;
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

int ChannelEngine::processEvent(const Event& event, int channel, bool firstAttempt) {
    ChannelState* cs = &this->channel(channel);
    const bool tonePorta = event.effect == fx::TonePorta || event.effect2 == fx::TonePorta;
    int n = event.note;
    const int i = event.instrument;
    const int v = event.volume;
    int f = 0;
    int s = kNone;
    int cur = cs->instrument;
    int key = -1;
    int sample = -1;
    const SubInstrument* sub = nullptr;

    // 1. Instrument field.
    if (i != 0) {
        s = i - 1;
        f = chf::TakeDefaultVolume | chf::ResetInstrument | chf::InstrumentGiven;
        if (has(flags::InstrumentOnlyPending)) {
            // Protracker: an instrument waits for the next note; a note that
            // took the pending instrument leaves it as the current one.
            if (cs->flags & chf::TookPending) {
                cur = cs->pendingInstrument;
                cs->flags &= ~chf::TookPending;
            }
        } else if (validInstrument(s)) {
            // Fast Tracker II: an instrument alone resets the volume, or
            // replays the last key when it is another instrument.
            if (n == 0 && has(flags::InstrumentWithoutNote)) {
                if (s == cur) f = chf::TakeDefaultVolume | chf::InstrumentGiven;
                else n = cs->lastKey + 1;
            }
            cur = s;
        } else {
            if (!has(flags::KeepChannelOnMissingInstrument)) drivers_.resetChannel(channel);
            if (has(flags::IgnoreMissingInstrument)) {
                s = kNone;
                f = 0;
            }
        }
        cs->pendingInstrument = s;
    }

    // 2. Note field.
    if (n != 0) {
        if (n == note::Fade) {
            cs->flags |= chf::Fade;
            f &= ~(chf::TakeDefaultVolume | chf::ResetInstrument);
        } else if (n == note::Cut) {
            drivers_.resetChannel(channel);
        } else if (n == note::KeyOff) {
            cs->flags |= chf::KeyOff;
            f &= ~(chf::TakeDefaultVolume | chf::ResetInstrument);
        } else if (tonePorta) {
            if (has(flags::PortaSwitchesInstrument) && i != 0 && s != cs->instrument) {
                f |= chf::InstrumentGiven;
                cur = s;
            } else {
                n = 0;   // the note only becomes the portamento target
            }
        } else if (f & chf::InstrumentGiven) {
            cur = s;
        } else {
            s = cs->pendingInstrument;
            f |= chf::TookPending;
        }
    }
    if (n == 0 || n > note::Last) s = cur;

    // 3.
    if (validInstrument(s)) f |= chf::ValidInstrument;

    // 4. Key and sample.
    if (n >= 1 && n <= note::Last) {
        cs->lastKey = n - 1;
        if (f & chf::ValidInstrument) {
            sub = subInstrumentFor(s, n - 1);
            if (!sub) {
                f &= ~(chf::InstrumentGiven | chf::ResetInstrument | chf::TakeDefaultVolume);
            } else {
                key = (n - 1) + sub->transpose + keyTranspose(s, n - 1);
                sample = sub->sampleIndex;
            }
        } else if (!has(flags::KeepChannelWithoutInstrument)) {
            drivers_.resetChannel(channel);
        }
    }

    // 5. Start the note.
    if (sample >= 0) {
        const int r = drivers_.startNote(channel, s, sample, std::max(0, key), sub->newNoteAction,
                                         sub->duplicateCheckType, sub->duplicateCheckAction, firstAttempt);
        if (r < 0) {
            if (firstAttempt) return drv::NoVoice;
            // Second attempt: the note stays silent, but the rest of the
            // Event (volume, speed, jumps) still counts, as the song scan
            // assumed.
            key = -1;
        } else {
            if (r != channel && r >= 0 && r < slotCount()) {
                channels_[static_cast<std::size_t>(r)] = *cs;
            }
            cs = &this->channel(channel);
            cs->sample = sample;
        }
    }

    // 6.
    cs->retrigInterval = 0;
    cs->noteDelay = 0;
    cs->arpeggio = {0, 0, 0};
    cs->arpeggioIndex = 0;
    cs->flags = f | (cs->flags & chf::Persistent);
    if (validInstrument(cur)) cs->flags |= chf::ValidInstrument;
    else cs->flags &= ~chf::ValidInstrument;
    cs->instrument = cur;

    // 7. Volume field.
    if (v != 0) {
        cs->volume = v - 1;
        cs->flags = (cs->flags & ~chf::TakeDefaultVolume) | chf::VolumeGiven;
    }
    // 8.
    if ((cs->flags & chf::InstrumentGiven) || has(flags::ClearOffsetMemory)) cs->sampleOffset = 0;

    // 9. The volume column's command first, then the effect column.
    applyEffect(channel, event.note, event.effect2, event.param2, *cs);
    applyEffect(channel, event.note, event.effect, event.param, *cs);

    // 10.
    if (!(cs->flags & chf::ValidInstrument)) {
        cs->volume = 0;
        return 0;
    }

    // 11. The new note.
    if (key >= 0) {
        cs->note = key;
        drivers_.setChannelPosition(channel, cs->sampleOffset);
        // Protracker plays a repeated 9xx on from where the last one ended.
        if ((cs->flags & chf::OffsetGiven) && has(flags::SampleOffsetDoubling)) cs->sampleOffset *= 2;
        cs->flags &= ~chf::OffsetGiven;
        if (!(cs->flags & chf::PanSetByEffect)) cs->notePan = sub->pan;
        if (!(cs->flags & chf::FinetuneSetByEffect)) cs->finetune = sub->finetune;
        cs->period = cs->portaTarget = notePeriod(key, linear());
        cs->vibratoPos = cs->tremoloPos = 0;
        cs->flags |= chf::NewNote;
    }

    // 12. Instrument defaults for the last key.
    if (cs->lastKey != kNone) {
        if (const SubInstrument* ks = subInstrumentFor(cs->instrument, cs->lastKey)) {
            if (cs->flags & chf::ResetInstrument) {
                const SubInstrument* first = firstSubInstrument(cs->instrument);
                cs->fadeout = 65536;
                cs->flags &= ~(chf::Fade | chf::KeyOff);
                cs->sampleGlobalVolume = ks->globalVolume;
                cs->autoVibratoSweep = first->vibratoSweep;
                cs->autoVibratoPos = 0;
                cs->volumeEnvPos = cs->panEnvPos = cs->freqEnvPos = 0;
                cs->filterCutoff = (first->filterCutoff & 0x80) ? ((first->filterCutoff & 0xFF) - 128) * 2 : kFilterOpen;
                cs->filterResonance = (first->filterResonance & 0x80) ? ((first->filterResonance & 0xFF) - 128) * 2 : 0;
            }
            if (cs->flags & chf::TakeDefaultVolume) {
                cs->volume = ks->volume;
                cs->flags |= chf::VolumeGiven | chf::NewNote;
            }
            if (has(flags::VolumeScaledAtSet) && (cs->flags & chf::VolumeGiven))
                cs->volume = cs->volume * options_.globalVolume / std::max(1, maxVolume());
        }
    }
    return 0;
}

}  // namespace trv
