/*
 * Decodes sample records in stored order; the long form is a name followed by the short form's
 * eight bytes, so both share readNumbers.
 */
#include "formats/common/sample_record.h"

#include <algorithm>

#include "load/toolkit.h"

namespace trv::protracker {

namespace {

void readNumbers(Reader& file, SampleRecord& s, StoredFinetune finetune) {
    s.lengthWords = file.u16be();
    s.finetuneByte = file.u8();
    // For LowNibble, the left shift moves the nibble's sign bit to the top of the byte and the
    // signed right shift extends it: 0x0F becomes 0xF0 = -16, then -1, while 0x07 stays 7.
    s.finetune = finetune == StoredFinetune::SignedByte
                     ? static_cast<std::int8_t>(s.finetuneByte)
                     : static_cast<std::int8_t>(static_cast<std::uint8_t>(s.finetuneByte << 4)) >> 4;
    s.volume = file.u8();
    s.loopStartWords = file.u16be();
    s.loopLengthWords = file.u16be();
}

}  // namespace

SampleRecord readSampleRecord(Reader& file, StoredFinetune finetune, int nameBytes) {
    SampleRecord s;
    // The full name field is read whatever nameBytes says, which keeps the numbers after it
    // aligned; only the kept text is shortened.
    std::string name = file.text(kSampleNameBytes);
    name.resize(std::min(name.size(), static_cast<std::size_t>(std::clamp(nameBytes, 0, kSampleNameBytes))));
    s.name = cleanedName(name);
    readNumbers(file, s, finetune);
    return s;
}

SampleRecord readShortSampleRecord(Reader& file, StoredFinetune finetune) {
    SampleRecord s;
    readNumbers(file, s, finetune);
    return s;
}

std::uint64_t totalSampleBytes(std::span<const SampleRecord> samples) {
    std::uint64_t sum = 0;
    for (const auto& s : samples) sum += s.bytes();
    return sum;
}

}  // namespace trv::protracker
