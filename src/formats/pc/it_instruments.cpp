// Impulse Tracker instrument records: envelopes, key maps, new-note actions.
#include <algorithm>
#include <string>
#include <vector>

#include "formats/pc/it.h"
#include "formats/pc/it_records.h"
#include "formats/common/tracker_records.h"

namespace trv::it {
namespace {

// Stored flags: bit 0 on, bit 1 loop, bit 2 sustain loop.
int envelopeFlags(int stored) {
    // Each bit is translated on its own and the rest are dropped: a stored 5 gives On and Sustain.
    // Bit 7 of a pitch envelope is lost here too, so takeInstrument tests it on the record itself.
    return (stored & 1 ? env::On : 0) | (stored & 2 ? env::Loop : 0) | (stored & 4 ? env::Sustain : 0);
}

// Point indices from the file are held inside the point array, so the
// player never looks past it.
void finishEnvelope(Envelope& e) {
    // Without points there is no valid index, and the clamp below would get an upper bound of -1.
    // The envelope is switched off instead, its indices left as stored.
    if (e.pointCount == 0) {
        e.flags &= ~env::On;
        return;
    }
    const int last = e.pointCount - 1;
    // With 25 points a stored loopEnd of 200 becomes 24.
    for (int* index : {&e.sustainPoint, &e.sustainEnd, &e.loopStart, &e.loopEnd}) *index = std::clamp(*index, 0, last);
}

void takeEnvelope(const EnvelopeRecord& r, Envelope& e, std::vector<EnvelopePoint>& points) {
    e.flags = envelopeFlags(r.flags);
    // The stored count is a byte and may exceed the 25 nodes a record holds; the limit keeps the
    // loop below inside r.nodes.
    e.pointCount = std::min(r.nodeCount, kEnvelopeNodes);
    e.loopStart = r.loopStart;
    e.loopEnd = r.loopEnd;
    e.sustainPoint = r.sustainStart;
    e.sustainEnd = r.sustainEnd;
    points.resize(static_cast<std::size_t>(e.pointCount));
    for (int i = 0; i < e.pointCount; ++i) {
        const EnvelopeNode& node = r.nodes[static_cast<std::size_t>(i)];
        points[static_cast<std::size_t>(i)] = {node.tick, node.y};
    }
    // Comes last because it needs both the point count and the stored indices.
    finishEnvelope(e);
}

// Builds the key map from the keyboard's 96 playable keys (C-1 up) and
// returns the samples in order of first appearance.
std::vector<int> takeKeyboard(const Keyboard& keyboard, Instrument& ins, int sampleCount) {
    // The keyboard has 120 entries; the first 12 and last 12 are left out, so slot 0 of the key
    // map is entry 12.
    constexpr int kFirstKey = 12;
    std::vector<int> samples;
    for (int i = 0; i < 96; ++i) {
        const KeyboardEntry& key = keyboard[static_cast<std::size_t>(i + kFirstKey)];
        auto& slot = ins.keyMap.subInstrument[static_cast<std::size_t>(i)];
        auto& transpose = ins.keyMap.transpose[static_cast<std::size_t>(i)];
        // Sample numbers count from 1. A key without a usable sample gets slot 0xFF, which no real
        // slot reaches since 96 keys name at most 96 samples.
        if (key.sample == 0 || key.sample > sampleCount) {
            slot = 0xFF;
            transpose = 0;
            continue;
        }
        const auto found = std::find(samples.begin(), samples.end(), key.sample - 1);
        // For a sample not yet listed, found is the end, so the slot equals the position the push
        // below fills. Keys with samples 5, 5, 3 get slots 0, 0, 1 and the list becomes 4, 2.
        slot = static_cast<std::uint8_t>(found - samples.begin());
        if (found == samples.end()) samples.push_back(key.sample - 1);
        // The distance from the key pressed to the note it plays: entry 12 + i holding note 12 + i
        // gives 0, one holding 14 + i gives 2.
        transpose = static_cast<std::int8_t>(key.note - kFirstKey - i);
    }
    return samples;
}

// One SubInstrument per sample the keyboard plays.
void takeSamples(const Keyboard& keyboard, Instrument& ins, int sampleCount) {
    // The key map's slots are positions in this list, so the SubInstruments must keep its order.
    const std::vector<int> samples = takeKeyboard(keyboard, ins, sampleCount);
    ins.subInstrumentCount = static_cast<int>(samples.size());
    ins.subInstruments.assign(samples.size(), SubInstrument{});
    for (std::size_t i = 0; i < samples.size(); ++i) ins.subInstruments[i].sampleIndex = samples[i];
}

int duplicateAction(int stored) {
    switch (stored) {
    case 1: return 2;   // note off
    case 2: return 3;   // note fade
    default: return 0;  // cut
    }
}

// The old layout has only a volume envelope, whose length comes from an end mark, not a count.
// SubInstrument fields it does not store keep their defaults.
void takeOldInstrument(const OldInstrumentHeader& r, Instrument& ins, int sampleCount) {
    ins.name = instrumentName(r.name);
    // Must precede the loop over the SubInstruments below, since it creates them.
    takeSamples(r.keyboard, ins, sampleCount);
    // Old fadeouts count twice as much as new ones: 10 here gives 1280, as 20 does in
    // takeInstrument.
    ins.fadeout = r.fadeout * 128;
    // Old records carry no instrument volume: play at full volume.
    ins.volume = 64;
    Envelope& e = ins.volumeEnvelope;
    e.flags = envelopeFlags(r.envelopeFlags);
    e.loopStart = r.loopStart;
    e.loopEnd = r.loopEnd;
    e.sustainPoint = r.sustainStart;
    e.sustainEnd = r.sustainEnd;
    for (const OldEnvelopeNode& node : r.nodes) {
        // A list that fills all 25 nodes has no end mark; the loop then stops with the array.
        if (node.tick == 0xFF) break;
        ins.volumePoints.push_back({node.tick, static_cast<std::int16_t>(node.volume)});
    }
    e.pointCount = static_cast<int>(ins.volumePoints.size());
    finishEnvelope(e);
    for (auto& sub : ins.subInstruments) {
        sub.newNoteAction = r.newNoteAction;
        sub.duplicateCheckType = r.duplicateNoteCheck != 0 ? 1 : 0;
        // The same value takeInstrument gives a record without a default pan.
        sub.pan = 128;
    }
}

void takeInstrument(const InstrumentHeader& r, Instrument& ins, int sampleCount) {
    ins.name = instrumentName(r.name);
    takeSamples(r.keyboard, ins, sampleCount);
    ins.fadeout = r.fadeout * 64;
    // Stored 0..128 becomes 0..64, the scale on which old instruments get their fixed 64.
    ins.volume = r.globalVolume / 2;
    takeEnvelope(r.volumeEnvelope, ins.volumeEnvelope, ins.volumePoints);
    takeEnvelope(r.panEnvelope, ins.panEnvelope, ins.panPoints);
    takeEnvelope(r.pitchEnvelope, ins.frequencyEnvelope, ins.frequencyPoints);
    // Pan points are stored around 0 and used around 32: -32, 0 and 32 become 0, 32 and 64. An
    // envelope that is off keeps its stored values.
    if (ins.panEnvelope.flags & env::On)
        for (auto& p : ins.panPoints) p.y = static_cast<std::int16_t>(p.y + 32);
    const bool filter = r.pitchEnvelope.flags & 0x80;
    if (filter) ins.frequencyEnvelope.flags |= env::Filter;
    // One stored envelope serves two purposes. As a filter, -32..32 becomes 0..256 with 0 at 128;
    // as pitch, the sign stays and a stored 2 becomes 100.
    for (auto& p : ins.frequencyPoints) p.y = static_cast<std::int16_t>(filter ? (p.y + 32) * 4 : p.y * 50);

    for (auto& sub : ins.subInstruments) {
        sub.newNoteAction = r.newNoteAction;
        sub.duplicateCheckType = r.duplicateCheckType;
        sub.duplicateCheckAction = duplicateAction(r.duplicateCheckAction);
        // Bit 7 set means no default pan, hence 128. Otherwise 32 gives 128 as well, and 64 would
        // give 256, so it is held at 255.
        sub.pan = (r.defaultPan & 0x80) ? 128 : std::min(r.defaultPan * 4, 255);
        sub.randomVolume = r.randomVolume;
        sub.filterCutoff = r.filterCutoff;
        sub.filterResonance = r.filterResonance;
    }
}

}  // namespace

InstrumentExtras readInstrument(Reader& file, Instrument& ins, bool oldFormat, int sampleCount) {
    if (oldFormat) {
        takeOldInstrument(readOldInstrumentHeader(file), ins, sampleCount);
        return {};
    }
    // Kept in a variable because the extras are returned as stored, before takeInstrument's
    // scaling.
    const InstrumentHeader r = readInstrumentHeader(file);
    takeInstrument(r, ins, sampleCount);
    return {r.defaultPan, r.randomVolume};
}

}  // namespace trv::it
