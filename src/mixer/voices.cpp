/*
 * Shares a limited set of voices among module channels and keeps the state the mixer renders from.
 * Calls name a channel, which slotOf turns into a slot and map_ into the voice now playing there.
 * A voice's root is the slot that started it and is what counts_ is kept by, while its channel is
 * the slot it is reached through, which changes when a newer note pushes it into a background slot
 * above trackSlots_. A note runs through startNote, allocate, bindPatch and setNote. The tables
 * are sized by open, and release keeps map_, counts_ and voicesInUse in step.
 */
#include "mixer/voices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "mixer/driver_layer.h"
#include "mixer/mixer.h"
#include "model/flags.h"
#include "base/pitch.h"
#include "synth/fm.h"

namespace trv {
namespace {

// The bend an FM voice plays, in 1/100 semitones: the pitch its mixer
// period stands for against the note's own period, so that the chip plays
// exactly what a sampled voice plays, in the pitch model's steps, rather
// than the few cents by which the player's periods miss each note.
int fmBend(int note, int period) {
    // A period of 0 or less has no logarithm to take, so it plays unbent.
    if (period <= 0) return 0;
    const int n = std::max(note + 1, 0);
    // Each octave halves the table's period. A mixer period equal to the note's own gives a bend
    // of 0, and one half as long gives 1200 * log2(2) = 1200, an octave up.
    const double own = std::ldexp(kPeriodTable[static_cast<std::size_t>(n % 12)][0] * 16.0, -(n / 12));
    return static_cast<int>(std::lround(1200 * std::log2(own / period)));
}

// Requests that ask a driver for its maximum voice count.
constexpr int kAskMaximum = 135711;
constexpr int kAskReset = 43210;
// More module channels than any format has; bounds the slot tables.
constexpr int kMaxTrackSlots = 1024;

int clampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

int VoiceLayer::slotOf(int channel) const {
    const int base = layer_.options() ? layer_.options()->voiceBase : 0;
    return channel + base;
}

// Gives -1 for a closed layer, a slot out of range or a slot without a voice, so the channel calls
// below can do nothing on a negative result.
int VoiceLayer::voiceOf(int channel) const {
    if (!open_) return -1;
    const int s = slotOf(channel);
    if (s < 0 || s >= totalSlots_) return -1;
    const int v = map_[static_cast<std::size_t>(s)];
    return (v >= 0 && v < static_cast<int>(voices_.size())) ? v : -1;
}

const Patch* VoiceLayer::patchOf(const Voice& v) const { return layer_.patch(v.sample); }

// Needs a bound Options record, which reset checks before calling. The table sizes stay as open
// left them.
void VoiceLayer::clearTables() {
    std::fill(voices_.begin(), voices_.end(), Voice{});
    std::fill(map_.begin(), map_.end(), -1);
    std::fill(counts_.begin(), counts_.end(), 0);
    counter_ = 0;
    layer_.options()->voicesInUse = 0;
}

int VoiceLayer::open(int trackCount) {
    Options* opt = layer_.options();
    if (!opt) return drv::NotBound;
    trackCount = std::clamp(trackCount, 0, kMaxTrackSlots);
    opt->trackCount = trackCount;
    trackSlots_ = std::clamp(trackCount + opt->voiceBase, 0, kMaxTrackSlots);
    // The answer to the first request is itself requested, so max is what the driver grants when
    // asked for its own maximum.
    int max = layer_.driverGrantVoices(layer_.driverGrantVoices(kAskMaximum));
    layer_.driverResetVoices();
    perSlot_ = (opt->flags & flags::NewNoteActions) ? std::max(1, opt->voicesPerChannel) : 1;
    if (perSlot_ > 1) {
        // With several voices to a slot, one background slot per possible voice follows the track
        // slots. With 8 track slots and 64 voices there are 72 slots, and 8 to 71 take notes that
        // a newer one has displaced.
        totalSlots_ = trackSlots_ + std::max(0, max);
    } else {
        totalSlots_ = trackSlots_;
        max = std::min(max, trackSlots_);
    }
    // The driver may grant fewer voices than asked for, so the table follows its answer. allocate
    // then fails once they are all taken.
    const int granted = std::max(0, layer_.driverGrantVoices(max));
    voices_.assign(static_cast<std::size_t>(granted), Voice{});
    map_.assign(static_cast<std::size_t>(totalSlots_), -1);
    counts_.assign(static_cast<std::size_t>(totalSlots_), 0);
    counter_ = 0;
    opt->voicesInUse = 0;
    opt->channelSlots = totalSlots_;
    open_ = true;
    if (layer_.mixer()) layer_.mixer()->setup();
    return 0;
}

void VoiceLayer::close() {
    layer_.storePatch(nullptr);
    voices_.clear();
    map_.clear();
    counts_.clear();
    trackSlots_ = totalSlots_ = 0;
    counter_ = 0;
    open_ = false;
}

// Frees the voices without telling each one's volume to the driver, and asks again for the present
// number so that the driver's count matches voices_.
void VoiceLayer::reset() {
    if (!open_ || !layer_.options()) return;
    layer_.driverGrantVoices(layer_.driverGrantVoices(kAskReset));
    layer_.driverResetVoices();
    layer_.driverGrantVoices(static_cast<int>(voices_.size()));
    clearTables();
}

void VoiceLayer::release(int voice, bool tellDriver) {
    if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
    // The driver is told while the voice still holds its old state, and even when the voice is
    // already free.
    if (tellDriver) layer_.driverSetVolume(voice, 0);
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (v.isFree()) return;
    if (layer_.options()) --layer_.options()->voicesInUse;
    // The share goes back to the root, not to the channel, because a displaced voice still counts
    // against the slot that started it.
    if (v.root >= 0 && v.root < totalSlots_) --counts_[static_cast<std::size_t>(v.root)];
    // The slot may already belong to a newer voice, whose entry has to stay.
    if (v.channel < totalSlots_ && map_[static_cast<std::size_t>(v.channel)] == voice)
        map_[static_cast<std::size_t>(v.channel)] = -1;
    v = Voice{};
}

// Returns a voice charged to the slot, or -1. The caller must set root and channel on a fresh
// voice, since release finds the count to give back through root.
int VoiceLayer::allocate(int slot) {
    auto& count = counts_[static_cast<std::size_t>(slot)];
    if (count < perSlot_) {
        for (int i = static_cast<int>(voices_.size()) - 1; i >= 0; --i) {
            Voice& v = voices_[static_cast<std::size_t>(i)];
            if (!v.isFree()) continue;
            v.age = counter_;
            ++count;
            ++layer_.options()->voicesInUse;
            return i;
        }
        // A slot below its share does not steal, neither from itself nor from another slot.
        return -1;
    }
    // The slot has its full share: it steals its own oldest voice (on equal
    // ages the higher-numbered one).
    int best = -1;
    for (int i = static_cast<int>(voices_.size()) - 1; i >= 0; --i) {
        const Voice& v = voices_[static_cast<std::size_t>(i)];
        if (v.root == slot && (best < 0 || v.age < voices_[static_cast<std::size_t>(best)].age)) best = i;
    }
    if (best < 0) return -1;
    Voice& v = voices_[static_cast<std::size_t>(best)];
    // The stolen voice leaves the slot it was reached through, which may be a background slot that
    // the caller can then reuse. The count stays as it is, because the voice remains with the same
    // root.
    if (v.channel >= 0 && v.channel < totalSlots_ && map_[static_cast<std::size_t>(v.channel)] == best)
        map_[static_cast<std::size_t>(v.channel)] = -1;
    v.age = counter_;
    return best;
}

// The patch must exist, as it is used without a check. The voice comes out at volume 0 and, if the
// sample is too short to play, already freed.
void VoiceLayer::bindPatch(int voice, int patchNumber, bool silenceFirst) {
    const Options& opt = *layer_.options();
    const Patch* patch = layer_.patch(patchNumber);
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    const bool stereo = !(opt.outputFormat & outfmt::Mono);
    // This comes before the fields below change, so the driver call meets the voice with its old
    // sample, position and level.
    if (!patch->isFm() && silenceFirst) layer_.driverSetVolume(voice, 0);
    v.sample = patchNumber;
    v.volume = 0;
    v.loopReleased = false;
    // The product passes 32 bits from a base rate of 16417 up, hence the 64-bit arithmetic. A rate
    // equal to the output frequency gives exactly kPitchReference.
    v.baseRateFactor = opt.frequency > 0
        ? clampToInt(static_cast<std::int64_t>(patch->baseRate) * kPitchReference / opt.frequency) : 0;
    v.pan = stereo ? std::clamp(patch->pan, -128, 127) : 0;
    // A new note starts the filter afresh rather than from the last note's output.
    v.filterY1 = v.filterY2 = 0;
    if (patch->isFm()) {
        v.flags = mixflag::Fm | (stereo ? mixflag::Stereo : 0);
        v.flipMask = 0;
        const auto n = std::min<std::size_t>(11, patch->data.size());
        if (layer_.fm()) layer_.fm()->setPatch(voice, std::span<const std::uint8_t>(patch->data.data(), n));
        return;
    }
    v.flags = mixflag::Sampled;
    if (opt.flags & flags::Interpolate) v.flags |= mixflag::Interpolate;
    if (stereo) v.flags |= mixflag::Stereo;
    if (patch->mode & patchmode::Bits16) v.flags |= mixflag::Bits16;
    if (opt.flags & flags::ResonantFilter) v.flags |= mixflag::Filter;
    // At the end position the mixer XORs flags with flipMask and stops the voice when flags become
    // 0. Ping-pong therefore toggles the direction, a forward loop changes nothing, and a one-shot
    // clears all its flags and ends. The one-shot mask is a copy, so flags must be complete by
    // here.
    if (patch->mode & patchmode::Bidi) v.flipMask = mixflag::Backwards;
    else if (patch->mode & patchmode::Loop) v.flipMask = 0;
    else v.flipMask = v.flags;
    placeVoice(voice, 0, 0);
}

void VoiceLayer::setNote(int voice, int note) {
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.note = note;
    v.period = mixerPeriod(note, 0);
    const Patch* patch = patchOf(v);
    const std::int64_t reference = (patch && patch->pitchReference > 0) ? patch->pitchReference : kPitchReference;
    // The mixer steps by frequencyNumerator / period samples per frame. A patch at the output rate
    // with the standard reference gives 130812 * 6864 / 130812 = 6864, so period 6864 plays one
    // sample per frame. Needs the baseRateFactor that bindPatch sets.
    v.frequencyNumerator = static_cast<std::uint32_t>(static_cast<std::int64_t>(v.baseRateFactor) * 6864 / reference);
    if ((v.flags & mixflag::Fm) && layer_.fm()) layer_.fm()->setNote(voice, note, 0);
}

// Works in bytes and returns a sample index. For 1000 bytes of 16-bit data a one-shot ends at 998
// / 2 = 499, and a forward loop at 996 / 2 = 498 at the latest, or earlier where loopEnd is lower.
int VoiceLayer::endOf(const Voice& v, const Patch& patch) {
    const bool wide = patch.mode & patchmode::Bits16;
    const bool looped = (patch.mode & patchmode::Loop) && !v.loopReleased;
    int end = patch.length - 1 - (wide ? 1 : 0);
    if (looped && !(patch.mode & patchmode::Bidi)) end -= wide ? 2 : 1;
    if (looped) end = std::min(end, patch.loopEnd);
    if (wide) end /= 2;
    return end;
}

void VoiceLayer::placeVoice(int voice, int position, int fraction) {
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (v.flags & mixflag::Fm) return;
    const Patch* patch = patchOf(v);
    if (!patch) {
        release(voice, true);
        return;
    }
    const int end = endOf(v, *patch);
    // The position must lie before the end. Anything else frees the voice, so callers have to
    // expect it to be gone afterwards.
    if (position >= 0 && position < end) {
        v.position = position;
        v.fraction = fraction & 0xFFFF;
        v.end = end;
        // The end just set is the upper one, so a ping-pong voice on its way back is turned
        // forward to run toward it.
        if (v.flags & mixflag::Backwards) v.flags ^= v.flipMask;
    } else {
        release(voice, true);
    }
}

int VoiceLayer::startNote(const NoteStart& start) {
    const int instrument = start.instrument;
    const int sample = start.sample;
    const int note = start.note;
    const int base = layer_.options() ? layer_.options()->voiceBase : 0;
    // Undoes the base that slotOf adds: with a base of 4 this is -5, which maps to slot -1, so a
    // failed result passed on as a channel finds no voice.
    const int failed = -1 - base;
    if (!open_ || !layer_.options()) return failed;
    const int s = slotOf(start.channel);
    if (s < 0 || s >= totalSlots_) return failed;
    const bool hasPatch = instrument >= 0 && sample >= 0 && sample < kMaxPatches && layer_.patch(sample);

    // Looks at the voices this slot started with the same instrument, including those displaced to
    // background slots.
    if (start.duplicateCheck != dupcheck::Off) {
        for (int i = static_cast<int>(voices_.size()) - 1; i >= 0; --i) {
            Voice& v = voices_[static_cast<std::size_t>(i)];
            if (v.root != s || v.instrument != instrument) continue;
            const bool same = start.duplicateCheck == dupcheck::SameInstrument ||
                              (start.duplicateCheck == dupcheck::SameSample && v.sample == sample) ||
                              (start.duplicateCheck == dupcheck::SameNote && v.note == note);
            if (!same) continue;
            if (start.duplicateAction == nna::Cut) release(i, true);
            else if (!(map_[static_cast<std::size_t>(s)] == i && v.action == nna::Cut)) v.action = start.duplicateAction;
        }
    }

    int result = s;
    // Read after the duplicate check, which may have released the current voice and emptied the
    // slot.
    const int current = map_[static_cast<std::size_t>(s)];
    int voice = current;
    if (current < 0) {
        voice = allocate(s);
        if (voice < 0) return failed;
        Voice& v = voices_[static_cast<std::size_t>(voice)];
        v.channel = v.root = s;
        map_[static_cast<std::size_t>(s)] = voice;
    } else if (voices_[static_cast<std::size_t>(current)].action != nna::Cut && perSlot_ > 1) {
        voice = allocate(s);
        if (voice < 0) {
            // The old note is left in its slot here, so the caller can try again with firstAttempt
            // off, which takes over the current voice instead.
            if (start.firstAttempt) return failed;
            voice = current;
        } else if (voice == current) {
            // The slot's oldest voice was its current one: the note replaces it.
            map_[static_cast<std::size_t>(s)] = current;
        } else {
            Voice& fresh = voices_[static_cast<std::size_t>(voice)];
            fresh.channel = fresh.root = s;
            map_[static_cast<std::size_t>(s)] = voice;
            int moved = -1;
            for (int slot = trackSlots_; slot < totalSlots_; ++slot) {
                if (map_[static_cast<std::size_t>(slot)] < 0) {
                    moved = slot;
                    break;
                }
            }
            if (moved >= 0) {
                // Only the channel changes. The root still names the starting slot, so its share,
                // muting and past-note actions go on covering the old note.
                voices_[static_cast<std::size_t>(current)].channel = moved;
                map_[static_cast<std::size_t>(moved)] = current;
                // The caller gets the old note's new place: with 8 track slots and base 0, a note
                // on channel 3 can return 8. If nothing moved, the note's own channel comes back.
                result = moved;
            } else {
                release(current, true);
            }
        }
    }

    // Tested after the voice was chosen, so a note without a patch still displaces or cuts the one
    // before it.
    if (!hasPatch) {
        release(voice, true);
        return failed;
    }
    bindPatch(voice, sample, true);
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (!v.isFree()) {   // a patch too short to play frees the voice at once
        setNote(voice, note);
        v.instrument = instrument;
        v.action = start.action;
        if (layer_.driverMixes()) {
            layer_.driverBindPatch(voice, sample);
            layer_.driverSetNote(voice, note);
        }
    }
    // Advances once per note that gets this far, so a lower age means an older note when allocate
    // looks for one to steal.
    ++counter_;
    return result - base;
}

void VoiceLayer::resetChannel(int channel) {
    const int v = voiceOf(channel);
    if (v >= 0) release(v, true);
}

void VoiceLayer::setVolume(int channel, int volume) {
    const int v = voiceOf(channel);
    if (v < 0) return;
    // Muting goes by root, so displaced notes fall silent with the channel that started them.
    if (layer_.channelMuted(voices_[static_cast<std::size_t>(v)].root)) volume = 0;
    layer_.driverSetVolume(v, volume);
    // A background voice at volume 0 is given up, which frees its slot for another displaced note.
    // A voice in a track slot is kept.
    if (volume == 0 && slotOf(channel) >= trackSlots_) release(v, true);
}

void VoiceLayer::setPan(int channel, int pan) {
    const int v = voiceOf(channel);
    if (v >= 0) layer_.driverSetPan(v, pan);
}

void VoiceLayer::setPitch(int channel, int bend) {
    const int v = voiceOf(channel);
    if (v < 0) return;
    Voice& voice = voices_[static_cast<std::size_t>(v)];
    // The bend changes the period alone. The frequency numerator from setNote stays, and the mixer
    // divides it by the new period.
    voice.period = mixerPeriod(voice.note, bend);
    if ((voice.flags & mixflag::Fm) && layer_.fm()) layer_.fm()->setNote(v, voice.note, fmBend(voice.note, voice.period));
    if (layer_.driverMixes()) layer_.driverSetPitchBend(v, bend);
}

void VoiceLayer::setEffect(int channel, VoiceEffect type, int value) {
    const int v = voiceOf(channel);
    if (v >= 0) layer_.driverSetEffect(v, type, value);
}

void VoiceLayer::setPosition(int channel, int position) {
    const int v = voiceOf(channel);
    if (v < 0) return;
    const Patch* patch = patchOf(voices_[static_cast<std::size_t>(v)]);
    if (!patch) return;
    std::int64_t pos = position;
    const std::int64_t reference = patch->pitchReference;
    if (reference != kPitchReference) {
        // The patch was resampled: the offset scales with its data.
        const std::int64_t scale = reference * 65536 / kPitchReference;
        if (scale <= 0) return;
        // With a reference half the standard, scale is 32768 and an offset of 1000 becomes 2000.
        pos = pos * 65536 / scale;
    }
    // An offset past the length leaves the voice playing as it was, while one that passes here but
    // is not before the end frees it in placeVoice.
    if (pos > patch->length) return;
    placeVoice(v, static_cast<int>(pos), 0);
    if (layer_.driverMixes())
        layer_.driverSetVoicePosition(v, static_cast<int>((patch->mode & patchmode::Bits16) ? pos * 2 : pos));
}

void VoiceLayer::restart(int channel) {
    const int v = voiceOf(channel);
    if (v < 0) return;
    placeVoice(v, 0, 0);
    if (layer_.driverMixes()) layer_.driverSetNote(v, voices_[static_cast<std::size_t>(v)].note);
}

// The voice goes on forward from where it is, through the loop's end to the
// sample's end, where it stops as a one-shot does.
void VoiceLayer::releaseLoop(int channel) {
    const int v = voiceOf(channel);
    if (v < 0) return;
    Voice& voice = voices_[static_cast<std::size_t>(v)];
    const Patch* patch = patchOf(voice);
    if (!(voice.flags & mixflag::Sampled) || !patch || !(patch->mode & patchmode::Loop) || voice.loopReleased) return;
    // Set before endOf is called, which then ignores the loop. bindPatch clears it for the next
    // note.
    voice.loopReleased = true;
    voice.flags &= ~mixflag::Backwards;
    // Copied after the direction bit is cleared, so that the XOR at the end position leaves no
    // flags and the voice stops.
    voice.flipMask = voice.flags;
    voice.end = endOf(voice, *patch);
}

void VoiceLayer::setPatch(int channel, int patch) {
    const int v = voiceOf(channel);
    if (v < 0 || patch < 0 || patch >= kMaxPatches || !layer_.patch(patch)) return;
    Voice& voice = voices_[static_cast<std::size_t>(v)];
    if (voice.sample == patch) return;
    // Kept because bindPatch puts the voice at the start of the new sample. Volume is not kept, so
    // the voice is silent until it is set again.
    const int position = voice.position;
    const int fraction = voice.fraction;
    bindPatch(v, patch, true);
    if (voices_[static_cast<std::size_t>(v)].isFree()) return;
    // A position at or past the new sample's end frees the voice.
    placeVoice(v, position, fraction);
    if (layer_.driverMixes()) {
        layer_.driverBindPatch(v, patch);
        layer_.driverSetNote(v, voice.note);
        layer_.driverSetVoicePosition(v, position);
    }
}

void VoiceLayer::setNewNoteAction(int channel, int action) {
    const int v = voiceOf(channel);
    if (v >= 0) voices_[static_cast<std::size_t>(v)].action = action;
}

void VoiceLayer::pastNoteAction(int channel, int action) {
    if (!open_) return;
    const int s = slotOf(channel);
    for (int i = static_cast<int>(voices_.size()) - 1; i >= 0; --i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        // Voices still in a track slot are skipped, so the channel's current note is not touched.
        if (v.root != s || v.channel < trackSlots_) continue;
        if (action == nna::Cut) release(i, true);
        else v.action = action;
    }
}

int VoiceLayer::state(int channel) const {
    const int v = voiceOf(channel);
    if (v < 0) return kNoVoiceState;
    if (slotOf(channel) < trackSlots_) return kModuleChannelState;
    return voices_[static_cast<std::size_t>(v)].action;
}

}  // namespace trv
