/*
 * Copies each record out of the file field by field, so the order of the statements is the layout
 * on disk and must not change. A caller starts with the file header, whose version it then hands
 * to the pattern header reader. Values are stored as found; range checks are left to the caller.
 */
#include "formats/pc/xm_records.h"

namespace trv::xm {
namespace {

// All twelve slots are read however many the envelope uses, because the point count comes only
// after both envelopes' points.
void readPoints(Reader& r, EnvelopeRecord& e) {
    for (auto& point : e.points) {
        point.x = r.u16le();
        point.y = r.s16le();
    }
}

}  // namespace

FileHeader readFileHeader(Reader& r) {
    FileHeader h;
    h.signature = r.text(kSignature.size());
    h.title = r.text(20);
    r.skip(1);   // 0x1A
    h.trackerName = r.text(20);
    h.version = r.u16le();
    h.headerSize = r.u32le();
    h.songLength = r.u16le();
    h.restartPosition = r.u16le();
    h.channelCount = r.u16le();
    h.patternCount = r.u16le();
    h.instrumentCount = r.u16le();
    h.flags = r.u16le();
    h.initialSpeed = r.u16le();
    h.initialTempo = r.u16le();
    r.read(h.orders.data(), h.orders.size());
    return h;
}

PatternHeader readPatternHeader(Reader& r, int version) {
    PatternHeader h;
    h.headerLength = r.u32le();
    h.packing = r.u8();
    // The byte form covers 1 to 256 rows: a stored 63 gives 64.
    h.rows = version >= kWideRowsVersion ? r.u16le() : r.u8() + 1;
    h.packedSize = r.u16le();
    return h;
}

InstrumentHeader readInstrumentHeader(Reader& r) {
    InstrumentHeader h;
    h.size = r.u32le();
    h.name = r.text(22);
    h.type = r.u8();
    h.sampleCount = r.u16le();
    h.sampleHeaderSize = r.u32le();
    // Returning here leaves the reader 33 bytes into the record, with key map and envelopes still
    // zero.
    if (h.sampleCount == 0) return h;
    r.read(h.keyMap.data(), h.keyMap.size());
    readPoints(r, h.volumeEnvelope);
    readPoints(r, h.panEnvelope);
    h.volumeEnvelope.pointCount = r.u8();
    h.panEnvelope.pointCount = r.u8();
    // The three positions are grouped by envelope, while counts and flags are stored in pairs.
    for (EnvelopeRecord* e : {&h.volumeEnvelope, &h.panEnvelope}) {
        e->sustainPoint = r.u8();
        e->loopStart = r.u8();
        e->loopEnd = r.u8();
    }
    h.volumeEnvelope.flags = r.u8();
    h.panEnvelope.flags = r.u8();
    h.vibratoType = r.u8();
    h.vibratoSweep = r.u8();
    h.vibratoDepth = r.u8();
    h.vibratoRate = r.u8();
    h.fadeout = r.u16le();
    return h;
}

SampleHeader readSampleHeader(Reader& r) {
    SampleHeader h;
    h.length = r.u32le();
    h.loopStart = r.u32le();
    h.loopLength = r.u32le();
    h.volume = r.u8();
    h.finetune = r.s8();
    h.type = r.u8();
    h.pan = r.u8();
    h.relativeNote = r.s8();
    h.packing = r.u8();
    h.name = r.text(22);
    return h;
}

}  // namespace trv::xm
