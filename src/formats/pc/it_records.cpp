/*
 * Turns the bytes of Impulse Tracker records into plain structs, field by field, in the order they
 * lie on disk. The sequence of reads and skips is the layout itself: moving, dropping or resizing
 * one shifts each later field of that record. Values are kept as stored, with no signature or
 * range checks, so callers must judge them. Instrument headers are put together from the shared
 * keyboard reader and, in the new layout, three envelope records read back to back.
 */
#include "formats/pc/it_records.h"

namespace trv::it {
namespace {

// Copies the four bytes without comparing them; a wrong signature does not stop the record from
// being read.
void readSignature(Reader& r, Signature& s) { r.read(s.data(), s.size()); }

// Takes 240 bytes, 120 pairs with the note first. Both instrument layouts have it at byte 64 of
// the record.
void readKeyboard(Reader& r, Keyboard& keyboard) {
    for (auto& key : keyboard) {
        key.note = r.u8();
        key.sample = r.u8();
    }
}

}  // namespace

FileHeader readFileHeader(Reader& r) {
    FileHeader h;
    readSignature(r, h.signature);
    h.title = r.text(26);
    r.skip(2);   // the editor's row highlight
    h.orderCount = r.u16le();
    h.instrumentCount = r.u16le();
    h.sampleCount = r.u16le();
    h.patternCount = r.u16le();
    h.createdWith = r.u16le();
    h.compatibleWith = r.u16le();
    h.flags = r.u16le();
    h.special = r.u16le();
    h.globalVolume = r.u8();
    h.mixVolume = r.u8();
    h.initialSpeed = r.u8();
    h.initialTempo = r.u8();
    h.panSeparation = r.u8();
    r.skip(1);   // MIDI pitch wheel depth
    h.messageLength = r.u16le();
    h.messageOffset = r.u32le();
    r.skip(4);   // reserved
    // The fields before this fill 64 bytes; the two 64-byte channel tables complete the 192.
    r.read(h.channelPan.data(), h.channelPan.size());
    r.read(h.channelVolume.data(), h.channelVolume.size());
    return h;
}

SampleHeader readSampleHeader(Reader& r) {
    SampleHeader h;
    readSignature(r, h.signature);
    r.skip(13);   // DOS file name and its terminating NUL
    h.globalVolume = r.u8();
    h.flags = r.u8();
    h.volume = r.u8();
    h.name = r.text(26);
    h.convert = r.u8();
    h.defaultPan = r.u8();
    // Seven 32-bit fields follow, from byte 48 to byte 76; the four vibrato bytes then end the
    // record at 80.
    h.length = r.u32le();
    h.loopStart = r.u32le();
    h.loopEnd = r.u32le();
    h.c5Speed = r.u32le();
    h.sustainStart = r.u32le();
    h.sustainEnd = r.u32le();
    h.dataOffset = r.u32le();
    h.vibratoSpeed = r.u8();
    h.vibratoDepth = r.u8();
    h.vibratoRate = r.u8();
    h.vibratoType = r.u8();
    return h;
}

EnvelopeRecord readEnvelopeRecord(Reader& r) {
    EnvelopeRecord e;
    e.flags = r.u8();
    e.nodeCount = r.u8();
    e.loopStart = r.u8();
    e.loopEnd = r.u8();
    e.sustainStart = r.u8();
    e.sustainEnd = r.u8();
    // All 25 nodes are read whatever nodeCount says, because the record has a fixed size: 6 + 25 *
    // 3 + 1 = 82 bytes. Each node is three bytes, the signed value before its tick.
    for (auto& node : e.nodes) {
        node.y = r.s8();
        node.tick = r.u16le();
    }
    // Without this skip the next envelope of an instrument would start one byte early and take
    // this byte as its flags.
    r.skip(1);   // reserved
    return e;
}

InstrumentHeader readInstrumentHeader(Reader& r) {
    InstrumentHeader h;
    readSignature(r, h.signature);
    r.skip(13);   // DOS file name and its terminating NUL
    h.newNoteAction = r.u8();
    h.duplicateCheckType = r.u8();
    h.duplicateCheckAction = r.u8();
    h.fadeout = r.u16le();
    h.pitchPanSeparation = r.s8();
    h.pitchPanCenter = r.u8();
    h.globalVolume = r.u8();
    h.defaultPan = r.u8();
    h.randomVolume = r.u8();
    h.randomPan = r.u8();
    r.skip(2);   // the tracker version that saved it
    h.sampleCount = r.u8();
    r.skip(1);
    h.name = r.text(26);
    h.filterCutoff = r.u8();
    h.filterResonance = r.u8();
    r.skip(4);   // MIDI channel, program and bank
    readKeyboard(r, h.keyboard);
    // The keyboard ends at byte 304 and the envelopes follow in this fixed order, 82 bytes each,
    // for 550 in total.
    h.volumeEnvelope = readEnvelopeRecord(r);
    h.panEnvelope = readEnvelopeRecord(r);
    h.pitchEnvelope = readEnvelopeRecord(r);
    return h;
}

// Shares the new layout's name and keyboard positions, but the bytes from 17 on differ, so the two
// readers are not interchangeable; the caller picks by compatibility version.
OldInstrumentHeader readOldInstrumentHeader(Reader& r) {
    OldInstrumentHeader h;
    readSignature(r, h.signature);
    r.skip(13);   // DOS file name and its terminating NUL
    h.envelopeFlags = r.u8();
    h.loopStart = r.u8();
    h.loopEnd = r.u8();
    h.sustainStart = r.u8();
    h.sustainEnd = r.u8();
    r.skip(2);
    h.fadeout = r.u16le();
    h.newNoteAction = r.u8();
    h.duplicateNoteCheck = r.u8();
    r.skip(2);   // the tracker version that saved it
    h.sampleCount = r.u8();
    r.skip(1);
    h.name = r.text(26);
    r.skip(6);
    readKeyboard(r, h.keyboard);
    r.skip(200);   // the volume envelope as Impulse Tracker precomputed it
    // The nodes start at byte 504 and all 25 pairs are read, even past an end mark, so the reader
    // stops at byte 554. takeOldInstrument looks for the mark.
    for (auto& node : h.nodes) {
        node.tick = r.u8();
        node.volume = r.u8();
    }
    return h;
}

// Takes 8 bytes and leaves the reader at the first packed row.
PatternHeader readPatternHeader(Reader& r) {
    PatternHeader h;
    h.packedLength = r.u16le();
    h.rows = r.u16le();
    r.skip(4);   // reserved
    return h;
}

}  // namespace trv::it
