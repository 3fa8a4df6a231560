// Impulse Tracker instrument records: envelopes, key maps, new-note actions.
#include <algorithm>
#include <string>
#include <vector>

#include "formats/pc/it.h"
#include "formats/pc/tracker_records.h"

namespace trv::it {
namespace {

constexpr std::size_t kNewRecord = 304;
constexpr std::size_t kEnvelopeRecord = 82;
constexpr std::size_t kOldRecord = 554;
constexpr int kMaxPoints = 25;

// Stored flags: bit 0 on, bit 1 loop, bit 2 sustain loop.
int envelopeFlags(int stored) {
    return (stored & 1 ? env::On : 0) | (stored & 2 ? env::Loop : 0) | (stored & 4 ? env::Sustain : 0);
}

// Point indices from the file are held inside the point array, so the
// player never looks past it.
void finishEnvelope(Envelope& e) {
    if (e.pointCount == 0) {
        e.flags &= ~env::On;
        return;
    }
    const int last = e.pointCount - 1;
    for (int* index : {&e.sustainPoint, &e.sustainEnd, &e.loopStart, &e.loopEnd}) *index = std::clamp(*index, 0, last);
}

void readEnvelope(const Record& r, Envelope& e, std::vector<EnvelopePoint>& points) {
    e.flags = envelopeFlags(r.u8(0));
    e.pointCount = std::min<int>(r.u8(1), kMaxPoints);
    e.loopStart = r.u8(2);
    e.loopEnd = r.u8(3);
    e.sustainPoint = r.u8(4);
    e.sustainEnd = r.u8(5);
    points.resize(static_cast<std::size_t>(e.pointCount));
    for (int i = 0; i < e.pointCount; ++i) {
        const std::size_t at = 6 + 3 * static_cast<std::size_t>(i);
        points[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(r.u16(at + 1)),
                                               static_cast<std::int8_t>(r.u8(at))};
    }
    finishEnvelope(e);
}

// Builds the key map from the 120-note keyboard table at offset 64 and
// returns the samples in order of first appearance.
std::vector<int> readKeyboard(const Record& r, Instrument& ins, int sampleCount) {
    std::vector<int> samples;
    for (int i = 0; i < 96; ++i) {
        const std::size_t at = 64 + 2 * static_cast<std::size_t>(i + 12);
        const int target = r.u8(at);
        const int number = r.u8(at + 1);
        auto& slot = ins.keyMap.subInstrument[static_cast<std::size_t>(i)];
        auto& transpose = ins.keyMap.transpose[static_cast<std::size_t>(i)];
        if (number == 0 || number > sampleCount) {
            slot = 0xFF;
            transpose = 0;
            continue;
        }
        const auto found = std::find(samples.begin(), samples.end(), number - 1);
        slot = static_cast<std::uint8_t>(found - samples.begin());
        if (found == samples.end()) samples.push_back(number - 1);
        transpose = static_cast<std::int8_t>(target - 12 - i);
    }
    return samples;
}

int duplicateAction(int stored) {
    switch (stored) {
    case 1: return 2;   // note off
    case 2: return 3;   // note fade
    default: return 0;  // cut
    }
}

}  // namespace

InstrumentExtras readInstrument(Reader& file, Instrument& ins, bool oldFormat, int sampleCount) {
    InstrumentExtras extras;
    const Record r(file, oldFormat ? kOldRecord : kNewRecord);
    ins.name = r.name(32, 26);

    const std::vector<int> samples = readKeyboard(r, ins, sampleCount);
    ins.subInstrumentCount = static_cast<int>(samples.size());
    ins.subInstruments.assign(samples.size(), SubInstrument{});
    for (std::size_t i = 0; i < samples.size(); ++i) ins.subInstruments[i].sampleIndex = samples[i];

    if (oldFormat) {
        ins.fadeout = r.u16(24) * 128;
        // Old records carry no instrument volume: play at full volume.
        ins.volume = 64;
        Envelope& e = ins.volumeEnvelope;
        e.flags = envelopeFlags(r.u8(17));
        e.loopStart = r.u8(18);
        e.loopEnd = r.u8(19);
        e.sustainPoint = r.u8(20);
        e.sustainEnd = r.u8(21);
        for (int i = 0; i < kMaxPoints && r.u8(504 + 2 * static_cast<std::size_t>(i)) != 0xFF; ++i) {
            const std::size_t at = 504 + 2 * static_cast<std::size_t>(i);
            ins.volumePoints.push_back({r.u8(at), static_cast<std::int16_t>(r.u8(at + 1))});
        }
        e.pointCount = static_cast<int>(ins.volumePoints.size());
        finishEnvelope(e);
        for (auto& sub : ins.subInstruments) {
            sub.newNoteAction = r.u8(26);
            sub.duplicateCheckType = r.u8(27) != 0 ? 1 : 0;
            sub.pan = 128;
        }
        return extras;
    }

    ins.fadeout = r.u16(20) * 64;
    ins.volume = r.u8(24) / 2;
    extras.defaultPan = r.u8(25);
    extras.randomVolume = r.u8(26);
    readEnvelope(Record(file, kEnvelopeRecord), ins.volumeEnvelope, ins.volumePoints);
    readEnvelope(Record(file, kEnvelopeRecord), ins.panEnvelope, ins.panPoints);
    const Record pitch(file, kEnvelopeRecord);
    readEnvelope(pitch, ins.frequencyEnvelope, ins.frequencyPoints);
    if (ins.panEnvelope.flags & env::On)
        for (auto& p : ins.panPoints) p.y = static_cast<std::int16_t>(p.y + 32);
    const bool filter = pitch.u8(0) & 0x80;
    if (filter) ins.frequencyEnvelope.flags |= env::Filter;
    for (auto& p : ins.frequencyPoints) p.y = static_cast<std::int16_t>(filter ? (p.y + 32) * 4 : p.y * 50);

    for (auto& sub : ins.subInstruments) {
        sub.newNoteAction = r.u8(17);
        sub.duplicateCheckType = r.u8(18);
        sub.duplicateCheckAction = duplicateAction(r.u8(19));
        sub.pan = (r.u8(25) & 0x80) ? 128 : std::min(r.u8(25) * 4, 255);
        sub.randomVolume = r.u8(26);
        sub.filterCutoff = r.u8(58);
        sub.filterResonance = r.u8(59);
    }
    return extras;
}

}  // namespace trv::it
