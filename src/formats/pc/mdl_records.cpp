/*
 * Decodes each record by reading its fields in stored order from the shared reader, so the
 * sequence of reads is itself the layout: moving or dropping one shifts every field after it.
 * Variable-length records take their count from a byte near the front. No function checks a
 * version, so the caller must pick the earlier or later variant.
 */
#include "formats/pc/mdl_records.h"

#include <algorithm>

namespace trv::mdl {

InfoRecord readInfoRecord(Reader& r) {
    InfoRecord h;
    h.songName = r.text(32);
    h.composer = r.text(20);
    // Kept as stored even above 256, so it can exceed the size of orders.
    h.songLength = r.u16le();
    h.restartPosition = r.u16le();
    r.skip(1);
    h.speed = r.u8();
    h.tempo = r.u8();
    r.read(h.channelSettings.data(), h.channelSettings.size());
    // The order list holds 256 entries; orders past them cannot be played.
    h.orders = r.bytes(static_cast<std::size_t>(std::min(h.songLength, 256)));
    return h;
}

LaterPattern readLaterPattern(Reader& r) {
    LaterPattern p;
    // The count comes two fields before the track numbers it sizes.
    const int entries = r.u8();
    p.lastRow = r.u8();
    p.name = r.text(16);
    p.tracks.resize(static_cast<std::size_t>(entries));
    for (int& t : p.tracks) t = r.u16le();
    return p;
}

EarlierPattern readEarlierPattern(Reader& r) {
    EarlierPattern p;
    for (int& t : p.tracks) t = r.u16le();
    return p;
}

namespace {

InstrumentSample readInstrumentSample(Reader& r) {
    InstrumentSample s;
    s.sampleNumber = r.u8();
    s.lastKey = r.u8();
    s.volume = r.u8();
    s.volumeEnvelope = r.u8();
    s.pan = r.u8();
    s.panEnvelope = r.u8();
    s.fadeout = r.u16le();
    s.vibratoRate = r.u8();
    s.vibratoDepth = r.u8();
    s.vibratoSweep = r.u8();
    s.vibratoWaveform = r.u8();
    // Twelve bytes are read above; these two complete the 14-byte record, keeping the next sample
    // aligned.
    r.skip(2);
    return s;
}

}  // namespace

InstrumentRecord readInstrumentRecord(Reader& r) {
    InstrumentRecord ins;
    ins.number = r.u8();
    const int count = r.u8();
    ins.name = r.text(32);
    ins.samples.resize(static_cast<std::size_t>(count));
    for (InstrumentSample& s : ins.samples) s = readInstrumentSample(r);
    return ins;
}

SampleInfo readLaterSampleInfo(Reader& r) {
    SampleInfo s;
    s.number = r.u8();
    s.name = r.text(32);
    r.skip(8);   // file name
    s.rate = r.u32le();
    s.length = r.u32le();
    s.loopStart = r.u32le();
    s.loopLength = r.u32le();
    // The earlier layout has its volume in this place; here volume stays 0.
    r.skip(1);
    s.flags = r.u8();
    return s;
}

SampleInfo readEarlierSampleInfo(Reader& r) {
    SampleInfo s;
    s.number = r.u8();
    s.name = r.text(32);
    r.skip(8);   // file name
    // Two bytes rather than four, which makes this record 57 bytes instead of 59.
    s.rate = r.u16le();
    s.length = r.u32le();
    s.loopStart = r.u32le();
    s.loopLength = r.u32le();
    s.volume = r.u8();
    s.flags = r.u8();
    return s;
}

EnvelopeRecord readEnvelopeRecord(Reader& r) {
    EnvelopeRecord e;
    e.number = r.u8();
    for (int i = 0; i < kEnvelopeSteps; ++i) {
        // Steps and values alternate in the stream, so both arrays fill in one pass.
        e.steps[static_cast<std::size_t>(i)] = r.u8();
        e.values[static_cast<std::size_t>(i)] = r.u8();
    }
    e.sustain = r.u8();
    e.loop = r.u8();
    return e;
}

}  // namespace trv::mdl
