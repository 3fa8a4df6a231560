// Per tick: continuing effects, envelopes and the final values each voice
// receives, plus the per-channel event words.
#include <algorithm>
#include <cstdlib>

#include "mixer/driver_layer.h"
#include "mixer/event_words.h"
#include "model/flags.h"
#include "player/channel_engine.h"
#include "player/envelope.h"
#include "base/pitch.h"
#include "player/tables.h"

namespace trv {
namespace {

constexpr int kAmigaPeriodMin = 8, kAmigaPeriodMax = 6847;
constexpr int kLinearPeriodMax = 7680;

}  // namespace

void ChannelEngine::clampPeriod(ChannelState& cs) const {
    if (linear()) cs.period = std::clamp(cs.period, 0, kLinearPeriodMax);
    else cs.period = std::clamp(cs.period, kAmigaPeriodMin, kAmigaPeriodMax);
}

bool ChannelEngine::runEnvelopes(int slot, bool isVirtual, int voiceAction, ChannelState& cs,
                                 int& volEnv, int& panEnv, int& freqEnv) {
    volEnv = kVolumeEnvelopeOff;
    panEnv = kPanEnvelopeOff;
    freqEnv = kPitchEnvelopeOff;
    const Instrument* ins = instrumentAt(cs.instrument);
    if (!ins) return true;

    // Fadeout after key off or fade, or on a virtual channel told to release or fade.
    if ((cs.flags & chf::KeyOff) && !(ins->volumeEnvelope.flags & env::On)) cs.fadeout = 0;
    const bool released = (cs.flags & chf::KeyOff) || (isVirtual && voiceAction == nna::Release);
    if ((cs.flags & (chf::KeyOff | chf::Fade)) || (isVirtual && (voiceAction == nna::Release || voiceAction == nna::Fade))) {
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
    const int m = maxVolume();
    const int speed = std::max(1, song_.speed);
    const bool rowStart = tick % speed == 0;

    // 1-2. Only slots with a voice; a virtual channel sheds its row state.
    const int state = drivers_.voiceState(slot);
    if (state < 0) return;   // kNoVoiceState
    const int action = isVirtual ? state : kModuleChannelState;
    if (tick == 0 && isVirtual) {
        if ((cs.flags & chf::ValidInstrument) && action != nna::Cut) {
            cs.arpeggio = {0, 0, 0};
            cs.arpeggioIndex = 0;
            cs.retrigInterval = 0;
            cs.noteDelay = 0;
            cs.flags &= chf::ValidInstrument | chf::Persistent;
        } else {
            drivers_.resetChannel(slot);
            return;
        }
    }
    if (!(cs.flags & chf::ValidInstrument)) return;

    // 5. Fadeout and envelopes.
    int volEnv = 0, panEnv = 0, freqEnv = 0;
    if (!runEnvelopes(slot, isVirtual, action, cs, volEnv, panEnv, freqEnv)) return;
    const Instrument* ins = instrumentAt(cs.instrument);
    const bool filterEnvelope = ins && (ins->frequencyEnvelope.flags & env::Filter);

    // 6. Retrigger (and the note cut, which retriggers at volume 0).
    if (cs.retrigInterval != 0) {
        if (cs.retrigCountdown-- == 1) {
            drivers_.restartVoice(slot);
            cs.volume = retriggerVolume(cs.retrigKind, cs.volume);
            cs.retrigCountdown = cs.retrigInterval;
        }
    }

    // 7. Volume for this tick.
    int vol = cs.volume;
    if (cs.flags & chf::Tremolo) vol += waveform(cs.tremoloWaveform, cs.tremoloPos) * cs.tremoloDepth / 512;
    vol = std::clamp(vol, 0, m);
    int finalVol = finalVolume({vol, cs.fadeout, volEnv, cs.channelVolume, options_.globalVolume, m, playerFlags()});
    if (options_.volumeTable && !options_.volumeTable->empty()) {
        const auto& table = *options_.volumeTable;
        finalVol = table[std::min(static_cast<std::size_t>(finalVol >> 2), table.size() - 1)] * 4;
    }
    if ((module_.header.flags & hdr::Instruments) && ins)
        finalVol = static_cast<int>((static_cast<std::int64_t>(finalVol) * ins->volume * cs.sampleGlobalVolume) >> 12);

    // 8. Pitch for this tick.
    int p = cs.period;
    if (cs.flags & chf::Vibrato) p += (waveform(cs.vibratoWaveform, cs.vibratoPos) * cs.vibratoDepth) >> 8;
    const SubInstrument* first = firstSubInstrument(cs.instrument);
    if (first && first->vibratoDepth != 0) {
        const int divisor = (std::max(0, cs.autoVibratoSweep) + 1) * 1024;
        p += waveform(first->vibratoWaveform, cs.autoVibratoPos) * first->vibratoDepth / divisor;
    }
    cs.finalPitch = pitchOffset(p, cs.note, cs.finetune, (module_.header.flags & hdr::AmigaRange) != 0,
                                cs.glissando, linear());
    if (!filterEnvelope) cs.finalPitch += freqEnv;

    // 9. Pan and filter cutoff.
    cs.finalPan = finalPan(cs.notePan, panEnv, cs.channelPan, has(flags::DynamicPan));
    cs.tickCutoff = (filterEnvelope ? std::clamp(freqEnv, 0, 255) : kFilterOpen) * std::clamp(cs.filterCutoff, 0, 255) / 255;

    // 10.
    if (!isVirtual) sendChannelWords(slot, cs);

    // 11. Note delay: silent until the delayed start.
    if (cs.noteDelay != 0) {
        if (cs.noteDelay-- == 1) drivers_.restartVoice(slot);
        else finalVol = 0;
    }
    // 12. Tremor.
    if (cs.tremorParam != 0) {
        if (cs.tremorOff > 0) finalVol = 0;
        if (cs.tremorOn-- == 0) cs.tremorOff = cs.tremorParam & 0xF;
        if (cs.tremorOff-- == 0) cs.tremorOn = (cs.tremorParam >> 4) & 0xF;
    }
    // 13. Key off after a number of ticks.
    if (cs.keyOffCountdown != 0) {
        if (cs.keyOffCountdown-- == 1) cs.flags |= chf::KeyOff;
    }
    cs.finalVolume = finalVol;

    // 14. Slides between ticks (the global volume slide is run once per tick by the sequencer).
    if (!rowStart || has(flags::SlidesOnFirstTick)) {
        if (cs.flags & chf::VolumeSlide) cs.volume += cs.volumeSlide;
        if (cs.flags & chf::SecondVolumeSlide) cs.volume += cs.secondVolumeSlide;
        if (cs.flags & chf::ChannelVolumeSlide) cs.channelVolume += cs.channelVolumeSlide;
    }
    // 15.
    if (rowStart) {
        if (cs.flags & chf::FineVolumeSlide) cs.volume += cs.fineVolumeSlide;
        if (cs.flags & chf::FinePitchSlide) cs.period = (cs.period * 4 + cs.finePitchSlide) / 4;
        if (cs.flags & chf::FineChannelVolumeSlide) cs.channelVolume += cs.fineChannelVolumeSlide;
    } else {
        if (cs.flags & chf::PanSlide) cs.notePan = std::clamp(cs.notePan + cs.panSlide, 0, 255);
        if (cs.flags & chf::PitchSlide) cs.period += cs.pitchSlide;
        if (cs.period <= 8) cs.volume = 0;
    }
    // 16.
    cs.volume = std::clamp(cs.volume, 0, m);
    cs.channelVolume = std::clamp(cs.channelVolume, 0, m);
    clampPeriod(cs);

    // 17. Tone portamento, every tick.
    if (cs.flags & chf::TonePorta) {
        cs.period += cs.portaDirection * cs.portaSpeed;
        if (cs.portaDirection * cs.portaTarget - cs.portaDirection * cs.period <= 0) {
            cs.period = cs.portaTarget;
            cs.flags &= ~chf::TonePorta;
        }
    }

    // 18. Advance the waveforms.
    if (first) {
        cs.autoVibratoPos = (cs.autoVibratoPos + (first->vibratoRate >> 2)) & 63;
        cs.autoVibratoSweep = cs.autoVibratoSweep <= 1 ? 0 : cs.autoVibratoSweep - 2;
    }
    cs.vibratoPos = (cs.vibratoPos + cs.vibratoRate) & 63;
    cs.tremoloPos = (cs.tremoloPos + cs.tremoloRate) & 63;
    cs.arpeggioIndex = (cs.arpeggioIndex + 1) % 3;

    // 19.
    sendToVoice(slot, cs);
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
