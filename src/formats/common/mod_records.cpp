/*
 * Reads each field in stored order, so the sequence of calls is the layout itself. Both file
 * headers share readSampleHeader and differ in the record count and the closing signature.
 */
#include "formats/common/mod_records.h"

#include "load/toolkit.h"

namespace trv::mod {

SampleHeader readSampleHeader(Reader& r) {
    SampleHeader h;
    h.name = r.text(22);
    cleanName(h.name);
    h.lengthWords = r.u16be();
    h.finetuneByte = r.u8();
    // Drops the high nibble and extends the sign of the low one: 0x0F becomes 0xF0, which is -16,
    // and the shift gives -1.
    h.finetune = static_cast<std::int8_t>(static_cast<std::uint8_t>(h.finetuneByte << 4)) >> 4;
    h.volume = r.u8();
    h.loopStartWords = r.u16be();
    h.loopLengthWords = r.u16be();
    return h;
}

FileHeader readFileHeader(Reader& r) {
    FileHeader h;
    h.title = r.text(20);
    for (auto& sample : h.samples) sample = readSampleHeader(r);
    h.songLength = r.u8();
    h.restartByte = r.u8();
    r.read(h.orders.data(), h.orders.size());
    r.read(h.signature.data(), h.signature.size());
    return h;
}

SoundtrackerHeader readSoundtrackerHeader(Reader& r) {
    SoundtrackerHeader h;
    h.title = r.text(20);
    for (auto& sample : h.samples) sample = readSampleHeader(r);
    h.songLength = r.u8();
    h.restartByte = r.u8();
    r.read(h.orders.data(), h.orders.size());
    return h;
}

}  // namespace trv::mod
