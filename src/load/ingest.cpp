#include "load/ingest.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mixer/driver_layer.h"
#include "model/flags.h"

namespace trv {

namespace {

constexpr int kSpareBytes = 8;          // after the data, for guard samples
constexpr int kFmRegisterBytes = 11;
constexpr std::uint64_t kAdpcmHeader = 5 + 16;   // "ADPCM" and the delta table
constexpr int kSilentLength = 4;         // samples this short are never stored

bool validPatchNumber(int n) { return n >= 0 && n < kMaxPatches; }

// ModPlug's 4-bit ADPCM: the packed bytes are read into the second half of
// the data and expanded in place from the front, each byte giving two
// samples (low nibble first) as a running sum of table deltas.
void readAdpcm(Reader& file, std::vector<std::uint8_t>& data, int length) {
    file.skip(5);
    std::int8_t table[16];
    file.read(table, sizeof table);
    const int half = length / 2;
    file.read(data.data() + half, static_cast<std::size_t>(half));
    std::int8_t sum = 0;
    const int packed = (length + 1) / 2;
    for (int i = 0; i < packed; ++i) {
        const std::uint8_t b = data[static_cast<std::size_t>(half + i)];
        sum = static_cast<std::int8_t>(sum + table[b & 0x0F]);
        data[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(sum);
        sum = static_cast<std::int8_t>(sum + table[b >> 4]);
        data[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(sum);
    }
}

void swapWords(std::vector<std::uint8_t>& data, int length) {
    for (int i = 0; i + 1 < length; i += 2) std::swap(data[static_cast<std::size_t>(i)], data[static_cast<std::size_t>(i + 1)]);
}

void undoDelta8(std::vector<std::uint8_t>& data, int length) {
    std::uint8_t previous = 0;
    for (int i = 0; i < length; ++i) {
        previous = static_cast<std::uint8_t>(previous + data[static_cast<std::size_t>(i)]);
        data[static_cast<std::size_t>(i)] = previous;
    }
}

// 16-bit words are little-endian in a Patch.
void undoDelta16(std::vector<std::uint8_t>& data, int length) {
    std::uint16_t previous = 0;
    for (int i = 0; i + 1 < length; i += 2) {
        const auto at = static_cast<std::size_t>(i);
        previous = static_cast<std::uint16_t>(previous + (data[at] | (data[at + 1] << 8)));
        data[at] = static_cast<std::uint8_t>(previous & 0xFF);
        data[at + 1] = static_cast<std::uint8_t>(previous >> 8);
    }
}

// The sample data the file holds at its position: the stored length cut to
// what is left (two samples per packed byte for ADPCM), and the bytes that
// reading it takes from the file.
struct StoredData {
    int length = 0;
    bool adpcm = false;
    std::uint64_t fileBytes = 0;
};

StoredData measureStored(const Reader& file, int length) {
    StoredData d;
    d.adpcm = file.peekIs("ADPCM");
    const std::uint64_t remaining = file.remaining();
    if (d.adpcm) {
        // Two samples per packed byte after the header; the odd sample
        // of an odd length comes from a byte that is never stored.
        const std::uint64_t packed = remaining > kAdpcmHeader ? remaining - kAdpcmHeader : 0;
        if (static_cast<std::uint64_t>(length / 2) > packed) length = static_cast<int>(packed * 2);
        d.fileBytes = kAdpcmHeader + static_cast<std::uint64_t>(length / 2);
    } else {
        length = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length), remaining));
        d.fileBytes = static_cast<std::uint64_t>(length);
    }
    d.length = length;
    return d;
}

// Moves past a sample's data as decoding it would, without keeping it.
void skipSample(Reader& file, const Sample& sample) {
    const int length = std::max(sample.length, 0);
    if (length <= kSilentLength) {
        file.skip(length);
        return;
    }
    file.skip(static_cast<std::int64_t>(measureStored(file, length).fileBytes));
}

// What the file lacks of a sample's stored bytes (packed samples aside:
// their stored size is not their length).
void countShortfall(LoadShortfall& shortfall, const Reader& file, const Sample& sample) {
    const int length = std::max(sample.length, 0);
    if (length <= kSilentLength || file.peekIs("ADPCM")) return;
    const auto wanted = static_cast<std::uint64_t>(length);
    shortfall.wantedSampleBytes += wanted;
    shortfall.missingSampleBytes += wanted - std::min(wanted, file.remaining());
}

}  // namespace

std::unique_ptr<Patch> decodeSample(Reader* file, std::span<const std::uint8_t> buffer, int sampleIndex,
                                    const Sample& sample, SampleEncoding encoding, const Options& options) {
    const bool fromBuffer = file == nullptr;
    int length = std::max(sample.length, 0);
    if (length <= kSilentLength) {
        if (!fromBuffer) file->skip(length);
        return nullptr;
    }

    bool adpcm = false;
    if (fromBuffer) {
        length = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length), buffer.size()));
    } else {
        const StoredData stored = measureStored(*file, length);
        adpcm = stored.adpcm;
        length = stored.length;
    }
    if (length == 0) {
        if (adpcm) file->skip(static_cast<std::int64_t>(kAdpcmHeader));
        return nullptr;
    }

    auto patch = std::make_unique<Patch>();
    patch->data.assign(static_cast<std::size_t>(length) + kSpareBytes, 0);
    auto& data = patch->data;
    if (fromBuffer)
        std::memcpy(data.data(), buffer.data(), static_cast<std::size_t>(length));
    else if (adpcm)
        readAdpcm(*file, data, length);
    else
        file->read(data.data(), static_cast<std::size_t>(length));

    const bool bits16 = (sample.flags & smp::Bits16) != 0;
    if (bits16 && (options.flags & flags::BigEndianSamples)) swapWords(data, length);
    if (encoding.sevenBit)
        for (int i = 0; i < length; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data[static_cast<std::size_t>(i)] << 1);
    if (encoding.delta) {
        if (bits16)
            undoDelta16(data, length);
        else
            undoDelta8(data, length);
    } else if (encoding.byteDelta) {
        undoDelta8(data, length);
    }

    patch->kind = 1;
    patch->number = sampleIndex;
    patch->mode = sample.flags | (encoding.unsignedValues ? patchmode::Unsigned : 0);
    patch->length = length;
    patch->loopStart = std::clamp(sample.loopStart, 0, length);
    patch->loopEnd = std::clamp(sample.loopEnd, 0, length);
    patch->baseRate = options.c4Rate;
    patch->pitchReference = kPitchReference;
    patch->baseNote = 120;
    if (patch->loopStart >= patch->loopEnd || !(sample.flags & smp::Loop))
        patch->mode &= ~(patchmode::Loop | patchmode::Bidi | patchmode::Reverse);
    return patch;
}

std::unique_ptr<Patch> makeFmPatch(int sampleIndex, std::span<const std::uint8_t> registers) {
    auto patch = std::make_unique<Patch>();
    patch->data.assign(kFmRegisterBytes + kSpareBytes, 0);
    std::memcpy(patch->data.data(), registers.data(), std::min<std::size_t>(registers.size(), kFmRegisterBytes));
    patch->number = sampleIndex;
    patch->length = -1;
    patch->pitchReference = kFmPitchReference;
    return patch;
}

namespace {

// Stores a decoded Patch: the patch store may resample it first.
int storePatch(LoadContext& ctx, std::unique_ptr<Patch> patch, bool resampleEightfold) {
    if (!patch) return 0;
    ctx.drivers.crunchPatch(patch, resampleEightfold ? 0x80000 : 0x10000);
    return ctx.drivers.storePatch(std::move(patch));
}

}  // namespace

int ingestFromFile(LoadContext& ctx, Reader& file, int sampleIndex, const Sample& sample, SampleEncoding encoding) {
    try {
        // A sample that could not be stored is not decoded either: headers
        // far beyond the patch numbers that all point at the same data
        // would otherwise copy it over and over.
        if (!validPatchNumber(sampleIndex)) {
            skipSample(file, sample);
            return drv::BadPatchNumber;
        }
        countShortfall(ctx.module.shortfall, file, sample);
        return storePatch(ctx, decodeSample(&file, {}, sampleIndex, sample, encoding, ctx.options),
                          encoding.resampleEightfold);
    } catch (const std::bad_alloc&) {
        return drv::OutOfMemory;
    }
}

int ingestFromBytes(LoadContext& ctx, int sampleIndex, const Sample& sample, std::span<const std::uint8_t> bytes,
                    SampleEncoding encoding) {
    try {
        if (!validPatchNumber(sampleIndex)) return drv::BadPatchNumber;
        return storePatch(ctx, decodeSample(nullptr, bytes, sampleIndex, sample, encoding, ctx.options),
                          encoding.resampleEightfold);
    } catch (const std::bad_alloc&) {
        return drv::OutOfMemory;
    }
}

int ingestFm(LoadContext& ctx, int sampleIndex, std::span<const std::uint8_t> registers) {
    try {
        if (!validPatchNumber(sampleIndex)) return drv::BadPatchNumber;
        return storePatch(ctx, makeFmPatch(sampleIndex, registers), false);
    } catch (const std::bad_alloc&) {
        return drv::OutOfMemory;
    }
}

}  // namespace trv
