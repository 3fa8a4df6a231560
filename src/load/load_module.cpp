// The load sequence: read, unpack, checksum, reset, probe, then the work
// every format shares after a successful load.
#include "load/load_module.h"

#include <array>

#include "depack/depack.h"
#include "load/file_io.h"
#include "load/report.h"
#include "load/toolkit.h"
#include "model/flags.h"
#include "player/song_scan.h"

namespace trv {

namespace {

// CRC-32 with polynomial 0x04C11DB7, most significant bit first.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

constexpr std::uint32_t crcByte(std::uint32_t crc, std::uint8_t byte) {
    return (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
}

// Every file loaded is checksummed whole, so the bulk goes eight bytes at a
// time: table k holds what a byte contributes with k zero bytes after it.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeSliceTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    tables[0] = kCrcTable;
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] << 8) ^ kCrcTable[tables[k - 1][i] >> 24];
    return tables;
}
constexpr auto kCrcSlices = makeSliceTables();

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t crcEightBytes(std::uint32_t crc, const std::uint8_t* p) {
    const std::uint32_t high = crc ^ bigEndian32(p);
    const std::uint32_t low = bigEndian32(p + 4);
    return kCrcSlices[7][high >> 24] ^ kCrcSlices[6][(high >> 16) & 0xFF] ^ kCrcSlices[5][(high >> 8) & 0xFF] ^
           kCrcSlices[4][high & 0xFF] ^ kCrcSlices[3][low >> 24] ^ kCrcSlices[2][(low >> 16) & 0xFF] ^
           kCrcSlices[1][(low >> 8) & 0xFF] ^ kCrcSlices[0][low & 0xFF];
}

}  // namespace

void resetModuleOptions(Options& o, const std::string& path, std::size_t size) {
    o.moduleName.clear();
    o.moduleType.clear();
    o.moduleFile = path;
    o.fileSize = static_cast<int>(size);
    o.tickBase = 250.0;
    o.c4Rate = kAmigaC4Rate;
    o.tremor = TremorRule::ScreamTracker;
    o.noteRestartsInstrument = false;
    o.globalVolume = 64;
    o.maxVolume = 64;
    o.volumeTable = nullptr;
    o.flags = o.defaultFlags & ~flags::ResonantFilter;
}

void resetModule(Module& m, const Options& o) {
    m = Module{};
    ModuleHeader h;
    h.flags = h.patternCount = h.trackCount = h.songLength = h.restartPosition = 0;
    h.instrumentCount = h.sampleCount = h.initialGlobalVolume = 0;
    h.initialSpeed = 6;
    h.initialTempo = 125;
    h.channelCount = 4;
    m.header = h;
    for (int i = 0; i < kMaxChannels; ++i) {
        auto& c = m.channels[static_cast<std::size_t>(i)];
        c.pan = 255 * (((i + 1) / 2) % 2);
        c.volume = 64;   // full: formats without channel volumes leave it so
        c.chorus = o.chorus;
        c.reverb = o.reverb;
    }
}

namespace {

// Walks the registered loaders in order. Each loader starts from the same
// module and per-module options, so a loader that changed them before
// rejecting the file cannot leak its changes into the next one.
int probeFormats(LoadEnv& env, Reader& reader) {
    const Module startModule = env.module;
    const Options startOptions = env.options;
    LoadReport report;
    LoadContext ctx{reader, env.module, env.options, env.drivers, report};
    bool first = true;
    for (const auto& entry : env.formats.formats()) {
        if (!entry.loader) continue;
        if (!first) {
            env.module = startModule;
            env.options = startOptions;
        }
        first = false;
        report.clear();
        const int result = entry.loader(ctx);
        // Printed whatever the result: a loader that gave up midway has
        // still said what it found, and a rejecting one may have spoken too.
        printLoadReport(report, env.options.verbosity);
        if (result != ld::NotThisFormat) return result;
    }
    return ld::NotThisFormat;
}

}  // namespace

std::uint32_t cksum(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0;
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) crc = crcEightBytes(crc, data.data() + i);
    for (; i < data.size(); ++i) crc = crcByte(crc, data[i]);
    for (std::uint64_t n = data.size(); n != 0; n >>= 8) crc = crcByte(crc, static_cast<std::uint8_t>(n & 0xFF));
    return ~crc;
}

bool holdsSongData(const Module& module) {
    for (const Track& track : module.tracks)
        for (const Event& e : track.events)
            if (e.note != 0 || e.instrument != 0 || e.effect != 0 || e.effect2 != 0 || e.volume != 0) return true;
    return false;
}

int loadModule(LoadEnv& env, const std::string& path) {
    std::vector<std::uint8_t> data;
    switch (readWholeFile(path, data)) {
    case FileRead::Ok: break;
    case FileRead::CannotOpen: return ld::CannotOpen;
    case FileRead::IsDirectory:
    case FileRead::TooLarge: return ld::NotThisFormat;
    }
    return loadModuleData(env, path, std::move(data));
}

int loadModuleData(LoadEnv& env, const std::string& path, std::vector<std::uint8_t> data) {
    if (data.size() > kMaxModuleBytes) return ld::NotThisFormat;
    if (decrunchFile(data, env.options) == DepackResult::TooLarge) return ld::TooLarge;
    if (data.size() > kMaxModuleBytes) return ld::NotThisFormat;

    const std::uint32_t checksum = cksum(data);
    env.drivers.clearPatchMemory();
    resetModuleOptions(env.options, path, data.size());
    if (env.moduleConfig) env.moduleConfig(checksum, data.size(), env.options);
    resetModule(env.module, env.options);

    Reader reader(data);
    const int result = probeFormats(env, reader);
    if (result < 0) return result;
    LoadShortfall& shortfall = env.module.shortfall;
    shortfall.readPastEnd = reader.shortRead();
    shortfall.fileBytes = data.size();
    // A file cut before any of its song (no event and no sample byte left):
    // nothing of it would sound.
    if (shortfall.readPastEnd && !holdsSongData(env.module) &&
        shortfall.missingSampleBytes == shortfall.wantedSampleBytes)
        return ld::Damaged;

    env.drivers.uploadPatches();
    Options& o = env.options;
    if (o.moduleName.size() > Options::kTextLimit) o.moduleName.resize(Options::kTextLimit);
    cleanName(o.moduleName);
    if (o.moduleName.empty()) o.moduleName = "(untitled)";
    if (o.moduleType.size() > Options::kTextLimit) o.moduleType.resize(Options::kTextLimit);

    reportLoadedModule(o, env.module);
    const int duration = scanSong(env.module, o);
    reportDuration(o, duration);
    return duration;
}

}  // namespace trv
