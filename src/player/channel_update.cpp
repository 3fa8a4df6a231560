// Per tick: continuing effects, envelopes and the final values each voice
// receives, plus the per-channel event words.
#include <algorithm>
#include <cstdlib>

#include "mixer/driver_layer.h"
#include "mixer/event_words.h"
#include "model/flags.h"
#include "player/channel_engine.h"
#include "player/envelope.h"
#include "player/synth_sequence.h"
#include "base/pitch.h"
#include "player/tables.h"

namespace trv {
namespace {

constexpr int kAmigaPeriodMin = 8, kAmigaPeriodMax = 6847;
constexpr int kLinearPeriodMax = 7680;
// Oktalyzer's 36 notes, Protracker's three octaves: its note slides stop there.
constexpr int kLowestSlideKey = 36, kHighestSlideKey = 71;

// Which of the three arpeggio notes (base, +x, +y) sounds on a tick.
int arpeggioStep(int tick, int speed, bool fastTracker) {
    const int t = tick % speed;   // a delayed row starts its arpeggio again
    if (!fastTracker) return t % 3;
    if (t == 0) return 0;
    // Fast Tracker II counts the row's ticks down and looks the count up in
    // a 16-entry table: on the first ticks of a longer row it reads past the
    // table's end, where the next byte gives the note and the ones after it
    // give +y.
    const int left = speed - t;
    constexpr int kTableLength = 16;
    if (left > kTableLength) return 2;
    if (left == kTableLength) return 0;
    return left % 3;
}

}  // namespace

void ChannelEngine::clampPeriod(ChannelState& cs) const {
    if (linear()) cs.period = std::clamp(cs.period, 0, kLinearPeriodMax);
    else cs.period = std::clamp(cs.period, kAmigaPeriodMin, kAmigaPeriodMax);
}

// A note slide steps from the note nearest the period (a portamento may
// have moved it off its note) and lands on a note's own period.
void ChannelEngine::slideNote(ChannelState& cs, int semitones) const {
    const int cents = pitchOffset(cs.period, cs.note, 0, false, 0, linear());
    const int nearest = (cents >= 0 ? cents + 50 : cents - 50) / 100;
    const int key = std::clamp(cs.note + nearest + semitones, kLowestSlideKey, kHighestSlideKey);
    cs.period = notePeriod(key, linear());
}

bool ChannelEngine::runEnvelopes(int slot, bool isVirtual, int voiceAction, ChannelState& cs,
                                 EnvelopeValues& values) {
    int& volEnv = values.volume;
    int& panEnv = values.pan;
    int& freqEnv = values.frequency;
    volEnv = kVolumeEnvelopeOff;
    panEnv = kPanEnvelopeOff;
    freqEnv = kPitchEnvelopeOff;
    const Instrument* ins = instrumentAt(cs.instrument);
    if (!ins) return true;

    // Fadeout after key off or fade, or on a virtual channel told to release or fade.
    const bool volumeEnvelopeOn = (ins->volumeEnvelope.flags & env::On) != 0;
    const bool released = (cs.flags & chf::KeyOff) || (isVirtual && voiceAction == nna::Release);
    bool fading = (cs.flags & chf::Fade) || (isVirtual && voiceAction == nna::Fade);
    if (has(flags::KeyOffNeverCuts)) {
        // A released note fades only when no envelope (or a looped one, which
        // would never end) shapes it; otherwise the envelope's end decides.
        if (released && (!volumeEnvelopeOn || (ins->volumeEnvelope.flags & env::Loop))) fading = true;
    } else {
        // Fast Tracker II: a key off note without a volume envelope cuts; one
        // from a key-off effect only starts the fade.
        if ((cs.flags & chf::KeyOff) && !(cs.flags & chf::KeyOffByEffect) && !volumeEnvelopeOn) cs.fadeout = 0;
        if (released) fading = true;
    }
    if (fading) {
        cs.fadeout = std::max(0, cs.fadeout - std::max(0, ins->fadeout));
        if (cs.fadeout == 0) {
            drivers_.resetChannel(slot);
            return false;
        }
    }

    const auto volPoints = envelopePoints(ins->volumeEnvelope, ins->volumePoints);
    const auto panPoints = envelopePoints(ins->panEnvelope, ins->panPoints);
    const auto freqPoints = envelopePoints(ins->frequencyEnvelope, ins->frequencyPoints);
    if ((ins->volumeEnvelope.flags & env::On) && !volPoints.empty())
        volEnv = std::clamp(envelopeValue(volPoints, cs.volumeEnvPos), 0, 64);
    if ((ins->panEnvelope.flags & env::On) && !panPoints.empty())
        panEnv = std::clamp(envelopeValue(panPoints, cs.panEnvPos), 0, 64);
    if ((ins->frequencyEnvelope.flags & env::On) && !freqPoints.empty())
        freqEnv = static_cast<std::int16_t>(envelopeValue(freqPoints, cs.freqEnvPos));

    const EnvelopeEnd end = advanceEnvelope(ins->volumeEnvelope, volPoints, cs.volumeEnvPos, released, playerFlags());
    advanceEnvelope(ins->panEnvelope, panPoints, cs.panEnvPos, released, playerFlags());
    advanceEnvelope(ins->frequencyEnvelope, freqPoints, cs.freqEnvPos, released, playerFlags());
    if (end == EnvelopeEnd::Cut) {
        drivers_.resetChannel(slot);
        return false;
    }
    if (end == EnvelopeEnd::Fade) cs.flags |= chf::Fade;
    return true;
}

void ChannelEngine::updateChannel(int slot, int tick) {
    if (slot < 0 || slot >= slotCount()) return;
    ChannelState& cs = channel(slot);
    const bool isVirtual = slot >= moduleChannels_;
    const bool rowStart = tick % std::max(1, song_.speed) == 0;

    int action = kModuleChannelState;
    if (!isVirtual && cs.delayedEventTick != 0 && tick == cs.delayedEventTick) startDelayedNote(slot, cs);
    if (!isVirtual) resumeDueNote(slot, cs);
    if (!slotSoundsThisTick(slot, tick, isVirtual, cs, action)) return;
    if (const Instrument* synth = instrumentAt(cs.instrument)) {
        const int sample = runSynthSequences(*synth, cs, tick == 0 && (cs.flags & chf::InstrumentGiven));
        if (sample >= 0) drivers_.setChannelPatch(slot, sample);
    }
    EnvelopeValues envelopes;
    if (!runEnvelopes(slot, isVirtual, action, cs, envelopes)) return;
    const Instrument* ins = instrumentAt(cs.instrument);
    const SubInstrument* first = firstSubInstrument(cs.instrument);
    const bool filterEnvelope = ins && (ins->frequencyEnvelope.flags & env::Filter);

    runRetrigger(slot, cs);
    int& channelVolume = channelVolumeOf(slot);
    // The trackers play a slide's step in the tick that takes it.
    runSlides(cs, channelVolume, rowStart);
    runTonePortamento(cs, rowStart);
    int finalVol = tickVolume(cs, channelVolume, ins, envelopes.volume);
    computeTickPitch(cs, first, filterEnvelope ? 0 : envelopes.frequency);
    computePanAndCutoff(cs, envelopes.pan, filterEnvelope, envelopes.frequency);
    if (!isVirtual) sendChannelWords(slot, cs);
    runTremor(cs, finalVol, rowStart);
    runKeyOffCountdown(cs);
    cs.finalVolume = finalVol;
    advanceWaveforms(cs, first, tick);
    sendToVoice(slot, cs);
}

// A one-shot sample shorter than a retrigger interval ends, and frees its
// voice, before the retrigger is due. Its countdown runs on without the
// voice, and at the retrigger the note starts again on a fresh one. A note
// that faded out stays ended.
void ChannelEngine::resumeDueNote(int slot, ChannelState& cs) {
    if (!(cs.flags & chf::ValidInstrument) || drivers_.voiceState(slot) >= 0) return;
    if ((cs.flags & (chf::KeyOff | chf::Fade)) && cs.fadeout == 0) return;
    if (cs.retrigInterval == 0 || cs.retrigKind == kRetrigCut) return;
    if (cs.retrigCountdown == 1) {
        const SubInstrument* sub = subInstrumentFor(cs.instrument, cs.lastKey);
        drivers_.startNote({.channel = slot,
                            .instrument = cs.instrument,
                            .sample = cs.sample,
                            .note = cs.note,
                            .action = sub ? sub->newNoteAction : nna::Cut,
                            .firstAttempt = false});
        return;
    }
    --cs.retrigCountdown;
}

// Only slots with a voice play on. At a row start a virtual channel sheds
// the row state of the note it took over, or ends when its note was cut.
// `action` is the voice's new-note action on a virtual channel.
bool ChannelEngine::slotSoundsThisTick(int slot, int tick, bool isVirtual, ChannelState& cs, int& action) {
    const int state = drivers_.voiceState(slot);
    if (state < 0) return false;   // kNoVoiceState
    action = isVirtual ? state : kModuleChannelState;
    if (tick == 0 && isVirtual) {
        if ((cs.flags & chf::ValidInstrument) && action != nna::Cut) {
            cs.arpeggio = {0, 0, 0};
            cs.arpeggioIndex = 0;
            cs.retrigInterval = 0;
            cs.flags &= chf::ValidInstrument | chf::Persistent;
        } else {
            drivers_.resetChannel(slot);
            return false;
        }
    }
    return (cs.flags & chf::ValidInstrument) != 0;
}

// Retrigger (and the note cut, which retriggers at volume 0).
void ChannelEngine::runRetrigger(int slot, ChannelState& cs) {
    if (cs.retrigInterval == 0) return;
    if (cs.retrigCountdown-- == 1) {
        drivers_.restartVoice(slot);
        cs.volume = retriggerVolume(cs.retrigKind, cs.volume);
        cs.retrigCountdown = cs.retrigInterval;
    }
}

// The tick's volume 0..256: tremolo, fadeout, envelope, channel and global
// volume, the volume table, and the instrument and sample global volumes.
int& ChannelEngine::channelVolumeOf(int slot) {
    const bool moduleChannel = slot >= 0 && slot < moduleChannels_ && slot < kMaxChannels;
    const int other = moduleChannel ? module_.channels[static_cast<std::size_t>(slot)].sharesVolumeWith : -1;
    return channel(other >= 0 && other < moduleChannels_ ? other : slot).channelVolume;
}

int ChannelEngine::tickVolume(const ChannelState& cs, int channelVolume, const Instrument* ins,
                              int volumeEnvelope) const {
    const int m = maxVolume();
    int vol = cs.volume;
    if (cs.flags & chf::Tremolo) vol += waveform(cs.tremoloWaveform, cs.tremoloPos) * cs.tremoloDepth / 512;
    vol = std::clamp(vol, 0, m);
    int finalVol = finalVolume(
        {vol, cs.fadeout, volumeEnvelope, channelVolume, options_.globalVolume, m, playerFlags(), maxGlobalVolume()});
    if (options_.volumeTable && !options_.volumeTable->empty()) {
        const auto& table = *options_.volumeTable;
        finalVol = table[std::min(static_cast<std::size_t>(finalVol >> 2), table.size() - 1)] * 4;
    }
    if ((module_.header.flags & (hdr::Instruments | hdr::SampleGlobalVolumes)) && ins)
        finalVol = static_cast<int>((static_cast<std::int64_t>(finalVol) * ins->volume * cs.sampleGlobalVolume) >> 12);
    return finalVol;
}

// The tick's pitch: period with vibrato and auto-vibrato, turned into
// 1/100 semitone, plus the frequency envelope (0 when it drives the filter).
void ChannelEngine::computeTickPitch(ChannelState& cs, const SubInstrument* first, int pitchEnvelope) const {
    int p = cs.period;
    if (cs.flags & chf::Vibrato) p += (waveform(cs.vibratoWaveform, cs.vibratoPos) * cs.vibratoDepth) >> 8;
    if (first && first->vibratoDepth != 0) {
        const int divisor = (std::max(0, cs.autoVibratoSweep) + 1) * 1024;
        p += waveform(first->vibratoWaveform, cs.autoVibratoPos) * first->vibratoDepth / divisor;
    }
    cs.finalPitch = pitchOffset(p, cs.note, cs.finetune, (module_.header.flags & hdr::AmigaRange) != 0,
                                cs.glissando, linear());
    cs.finalPitch += pitchEnvelope;
}

// The tick's pan, and its filter cutoff (the frequency envelope scales the
// cutoff when it drives the filter).
void ChannelEngine::computePanAndCutoff(ChannelState& cs, int panEnvelope, bool filterEnvelope,
                                        int frequencyEnvelope) const {
    cs.finalPan = finalPan(cs.notePan, panEnvelope, cs.channelPan, has(flags::DynamicPan));
    cs.tickCutoff = (filterEnvelope ? std::clamp(frequencyEnvelope, 0, 255) : kFilterOpen) *
                    std::clamp(cs.filterCutoff, 0, 255) / 255;
}

// Tremor gates the note: on for some ticks, off for some, and on again.
// Only Fast Tracker II's silence outlasts the tremor rows.
void ChannelEngine::runTremor(ChannelState& cs, int& finalVol, bool rowStart) {
    const bool fastTracker = options_.tremor == TremorRule::FastTracker;
    const bool runs = (cs.flags & chf::Tremor) && cs.tremorParam != 0;
    if (runs && !(fastTracker && rowStart)) stepTremor(cs);
    if ((runs || fastTracker) && cs.tremorPhase == TremorPhase::Off) finalVol = 0;
}

// One tick of the cycle: a phase that has run its ticks hands over to the
// other, and a cycle not begun starts with its on ticks.
void ChannelEngine::stepTremor(ChannelState& cs) const {
    if (cs.tremorPhase == TremorPhase::Idle || cs.tremorTicksLeft == 0) {
        const bool on = cs.tremorPhase != TremorPhase::On;
        cs.tremorPhase = on ? TremorPhase::On : TremorPhase::Off;
        const int nibble = on ? (cs.tremorParam >> 4) & 0xF : cs.tremorParam & 0xF;
        // Impulse Tracker counts the ticks as given, Scream Tracker 3 and
        // Fast Tracker II one more.
        cs.tremorTicksLeft = options_.tremor == TremorRule::Impulse ? std::max(1, nibble) : nibble + 1;
    }
    --cs.tremorTicksLeft;
}

// Key off after a number of ticks.
void ChannelEngine::runKeyOffCountdown(ChannelState& cs) {
    if (cs.keyOffCountdown == 0) return;
    if (cs.keyOffCountdown-- == 1) cs.flags |= chf::KeyOff | chf::KeyOffByEffect;
}

// The tick's slides: volume slides between ticks (and on the first with
// SlidesOnFirstTick), note slides on every tick, fine slides at the row
// start, pan and pitch slides between ticks; then volume, channel volume
// and period are bounded.
// (The global volume slide is run once per tick by the sequencer.)
void ChannelEngine::runSlides(ChannelState& cs, int& channelVolume, bool rowStart) {
    const int m = maxVolume();
    if (!rowStart || has(flags::SlidesOnFirstTick)) {
        if (cs.flags & chf::VolumeSlide) cs.volume += cs.volumeSlide;
        if (cs.flags & chf::SecondVolumeSlide) cs.volume += cs.secondVolumeSlide;
        if (cs.flags & chf::ChannelVolumeSlide) channelVolume += cs.channelVolumeSlide;
    }
    if (cs.noteSlide != 0) slideNote(cs, cs.noteSlide);
    if (rowStart) {
        if (cs.fineNoteSlide != 0) slideNote(cs, cs.fineNoteSlide);
        if (cs.flags & chf::FineVolumeSlide) cs.volume += cs.fineVolumeSlide;
        if (cs.flags & chf::FinePitchSlide) cs.period = (cs.period * 4 + cs.finePitchSlide) / 4;
        if (cs.flags & chf::FineChannelVolumeSlide) channelVolume += cs.fineChannelVolumeSlide;
    } else {
        if (cs.flags & chf::PanSlide) cs.notePan = std::clamp(cs.notePan + cs.panSlide, 0, 255);
        if ((cs.flags & chf::PitchSlide) && !has(flags::HertzSlides)) cs.period += cs.pitchSlide;
        if (cs.period <= 8) cs.volume = 0;
    }
    if ((cs.flags & chf::PitchSlide) && has(flags::HertzSlides)) slideByHertz(cs, -cs.pitchSlide * kHertzPerSlideStep);
    cs.volume = std::clamp(cs.volume, 0, m);
    channelVolume = std::clamp(channelVolume, 0, m);
    clampPeriod(cs);
}

// Tone portamento, until the target period is reached: between ticks, as
// the trackers slide, or on every tick with HertzSlides (Composer 669).
void ChannelEngine::runTonePortamento(ChannelState& cs, bool rowStart) {
    if (!(cs.flags & chf::TonePorta)) return;
    if (rowStart && !has(flags::HertzSlides)) return;
    if (has(flags::HertzSlides)) slideByHertz(cs, -cs.portaDirection * cs.portaSpeed * kHertzPerSlideStep);
    else cs.period += cs.portaDirection * cs.portaSpeed;
    if (cs.portaDirection * cs.portaTarget - cs.portaDirection * cs.period <= 0) {
        cs.period = cs.portaTarget;
        cs.flags &= ~chf::TonePorta;
    }
}

// A slide in hertz: the playing rate of the channel's period moves, with
// the fraction of a period that earlier steps left.
void ChannelEngine::slideByHertz(ChannelState& cs, int hertz) const {
    if (cs.finePeriod / kFinePeriodUnits != cs.period) cs.finePeriod = cs.period * kFinePeriodUnits;
    cs.finePeriod =
        std::clamp(hertzShiftedPeriod(cs.finePeriod, hertz, options_.c4Rate), 0, kLinearPeriodMax * kFinePeriodUnits);
    cs.period = cs.finePeriod / kFinePeriodUnits;
}

// Auto-vibrato, vibrato and tremolo move on by one tick; the arpeggio
// takes the note of the tick.
void ChannelEngine::advanceWaveforms(ChannelState& cs, const SubInstrument* first, int tick) {
    if (first) {
        cs.autoVibratoPos = (cs.autoVibratoPos + (first->vibratoRate >> 2)) & 63;
        cs.autoVibratoSweep = cs.autoVibratoSweep <= 1 ? 0 : cs.autoVibratoSweep - 2;
    }
    cs.vibratoPos = (cs.vibratoPos + cs.vibratoRate) & 63;
    cs.tremoloPos = (cs.tremoloPos + cs.tremoloRate) & 63;
    cs.arpeggioIndex = arpeggioStep(tick, std::max(1, song_.speed), has(flags::FastTrackerArpeggio));
}

void ChannelEngine::sendChannelWords(int slot, const ChannelState& cs) {
    drivers_.sendEvent(eventWord(EventKind::Channel, cs.finalPan, slot));
    if (cs.flags & (chf::NewNote | chf::TonePorta | chf::PitchSlide)) {
        const int m = std::max(1, maxVolume());
        drivers_.sendEvent(eventWord(EventKind::Note, cs.lastKey & 0xFF, cs.instrument & 0xFF));
        drivers_.sendEvent(eventWord(EventKind::Volume, std::clamp(cs.volume, 0, m) * 64 / m));
        drivers_.sendEvent(eventWord(EventKind::Pitch, cs.finalPitch));
    }
}

void ChannelEngine::sendToVoice(int slot, ChannelState& cs) {
    drivers_.setChannelPitch(slot, cs.arpeggio[static_cast<std::size_t>(cs.arpeggioIndex)] + cs.finalPitch);
    drivers_.setChannelPan(slot, voicePan(cs.finalPan, options_.panAmplitude, (options_.outputFormat & outfmt::Mono) != 0,
                                          has(flags::ReverseStereo)));
    drivers_.setChannelVolume(slot, cs.finalVolume >> 2);
    int cutoff = cs.tickCutoff;
    if (cutoff < kFilterOpen && has(flags::ResonantFilter)) {
        cs.filterCoefficients = filterCoefficients(cutoff, cs.filterResonance, options_.frequency);
        drivers_.setChannelEffect(slot, VoiceEffect::FilterC0, cs.filterCoefficients[0]);
        drivers_.setChannelEffect(slot, VoiceEffect::FilterC1, cs.filterCoefficients[1]);
        drivers_.setChannelEffect(slot, VoiceEffect::FilterC2, cs.filterCoefficients[2]);
    } else {
        cutoff = kFilterOpen;
    }
    drivers_.setChannelEffect(slot, VoiceEffect::FilterResonance, cs.filterResonance);
    drivers_.setChannelEffect(slot, VoiceEffect::FilterCutoff, cutoff);
    const ChannelDefaults* defaults = slot < kMaxChannels ? &module_.channels[static_cast<std::size_t>(slot)] : nullptr;
    drivers_.setChannelEffect(slot, VoiceEffect::Chorus, defaults ? defaults->chorus : 0);
    drivers_.setChannelEffect(slot, VoiceEffect::Reverb, defaults ? defaults->reverb : 0);
}

}  // namespace trv
