#include "formats/screamtracker/s3m_records.h"

#include <algorithm>

namespace trv::s3m {

FileHeader readFileHeader(Reader& r) {
    FileHeader h;
    h.title = r.text(28);
    r.skip(4);   // end-of-text mark, file type and two reserved bytes
    h.orderCount = r.u16le();
    h.instrumentCount = r.u16le();
    h.patternCount = r.u16le();
    h.flags = r.u16le();
    h.createdWith = r.u16le();
    h.sampleFormat = r.u16le();
    r.read(h.signature.data(), h.signature.size());
    h.globalVolume = r.u8();
    h.initialSpeed = r.u8();
    h.initialTempo = r.u8();
    h.masterVolume = r.u8();
    r.skip(1);   // ultra-click removal
    h.defaultPan = r.u8();
    r.skip(10);   // reserved, and a special-data pointer nobody reads
    r.read(h.channelSettings.data(), h.channelSettings.size());
    return h;
}

InstrumentHeader readInstrumentHeader(Reader& r) {
    InstrumentHeader h;
    h.type = r.u8();
    r.skip(13);   // DOS file name and the data position's high byte
    h.dataParagraph = r.u16le();
    if (h.adlib()) {
        r.read(h.registers.data(), h.registers.size());
        r.skip(1);
    } else {
        h.length = r.u32le();
        h.loopStart = r.u32le();
        h.loopEnd = r.u32le();
    }
    h.volume = r.u8();
    r.skip(2);   // reserved, packing
    h.flags = r.u8();
    // Scream Tracker 3 itself keeps rates below 65536, but the field is 32
    // bits wide and later trackers use all of them.
    h.c4Rate = static_cast<int>(std::min<std::uint32_t>(r.u32le(), kMaxC4Rate));
    r.skip(12);   // reserved and tracker-internal words
    h.name = r.text(28);
    r.read(h.signature.data(), h.signature.size());
    return h;
}

}  // namespace trv::s3m
