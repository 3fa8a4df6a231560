/*
 * Decodes the fixed-size records of the module, one function per record. Apart from the four-byte
 * pattern header, each record is first copied whole into a Record, and its fields are then taken
 * through that copy's single reader. at() moves this reader to an offset and in() goes on from
 * where it stands, so the fields must be read in the order written. Signatures are handed back
 * unchecked, which leaves the comparison to the caller.
 */
#include "formats/pc/imf_records.h"

#include <vector>

namespace trv::imf {
namespace {

// A record is taken whole, so a reader always moves past exactly its
// size, and its fields are read from the copy at their offsets.
class Record {
public:
    Record(Reader& file, std::size_t size) : bytes_(file.bytes(size)), in_(bytes_) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    Reader& at(std::uint64_t offset) {
        in_.seek(offset);
        return in_;
    }
    // The reader where the last field ended.
    Reader& in() { return in_; }

private:
    // Must stay declared before in_: members are initialised in declaration order, and in_ is
    // built from these bytes.
    std::vector<std::uint8_t> bytes_;
    Reader in_;
};

}  // namespace

FileHeader readFileHeader(Reader& r) {
    Record rec(r, kFileHeaderBytes);
    FileHeader h;
    h.songName = rec.at(0).text(32);
    h.orderCount = rec.at(32).u16le();
    h.patternCount = rec.in().u16le();
    h.instrumentCount = rec.in().u16le();
    h.flags = rec.in().u16le();
    h.initialSpeed = rec.at(48).u8();
    h.initialTempo = rec.in().u8();
    h.signature = rec.at(60).text(4);
    for (int k = 0; k < kChannelRecords; ++k) {
        ChannelRecord& c = h.channels[static_cast<std::size_t>(k)];
        // Channel records are 16 bytes apart: k = 1 starts at 80, and k = 31 at 560, ending at 576
        // where the orders begin.
        Reader& in = rec.at(64 + 16 * static_cast<std::uint64_t>(k));
        c.name = in.text(12);
        c.chorus = in.u8();
        c.reverb = in.u8();
        c.pan = in.u8();
        c.status = in.u8();
    }
    rec.at(576).read(h.orders.data(), h.orders.size());
    return h;
}

PatternHeader readPatternHeader(Reader& r) {
    PatternHeader h;
    h.size = r.u16le();
    h.rows = r.u16le();
    return h;
}

InstrumentRecord readInstrumentRecord(Reader& r) {
    Record rec(r, kInstrumentBytes);
    InstrumentRecord h;
    h.name = rec.at(0).text(32);
    rec.at(32).read(h.keyMap.data(), h.keyMap.size());
    // The sixteen points take four bytes each, 160 to 223, so the envelope's counts at 352 need a
    // seek of their own.
    Reader& points = rec.at(160);
    for (EnvelopeNode& node : h.volumePoints) {
        node.x = points.u16le();
        node.y = points.s16le();
    }
    h.volumePointCount = rec.at(352).u8();
    h.volumeSustain = rec.in().u8();
    h.volumeLoopStart = rec.in().u8();
    h.volumeLoopEnd = rec.in().u8();
    h.volumeFlags = rec.in().u8();
    h.fadeout = rec.at(376).u16le();
    h.sampleCount = rec.in().u16le();
    h.signature = rec.at(380).text(4);
    return h;
}

SampleHeader readSampleHeader(Reader& r) {
    Record rec(r, kSampleHeaderBytes);
    SampleHeader h;
    h.fileName = rec.at(0).text(13);
    h.length = rec.at(16).u32le();
    h.loopStart = rec.in().u32le();
    h.loopEnd = rec.in().u32le();
    h.middleCRate = rec.in().u32le();
    h.volume = rec.in().u8();
    h.pan = rec.in().u8();
    h.flags = rec.at(48).u8();
    return h;
}

}  // namespace trv::imf
