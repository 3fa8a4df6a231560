#pragma once
// The load sequence: file name in, loaded Module (and uploaded patches) out.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "load/registry.h"
#include "mixer/driver_layer.h"

namespace trv {

struct LoadEnv {
    const FormatRegistry& formats;
    Module& module;
    Options& options;
    DriverLayer& drivers;
    // Applies the per-module configuration for a file's checksum and size
    // (set by the front end; may be empty).
    std::function<void(std::uint32_t checksum, std::uint64_t size, Options&)> moduleConfig;
};

// Estimated playing time in ms (>= 0), or -1 unrecognised / directory,
// -2 damaged, -3 cannot open (errno set), -11 the unpacked data passes the
// size limit. The file is read once, whatever it is (a pipe included).
int loadModule(LoadEnv& env, const std::string& path);

// The same sequence from unpacking on, for bytes already in memory; path
// names the file they came from (kept in the Options record).
int loadModuleData(LoadEnv& env, const std::string& path, std::vector<std::uint8_t> data);

// What every loader starts from, set before the probing (and before the
// per-module configuration, which may change the Options): the per-module
// Options for a file of size bytes at path ...
void resetModuleOptions(Options& options, const std::string& path, std::size_t size);
// ... and a fresh Module: a zeroed header with the three defaults the
// loaders may rely on before resetting it, and the Amiga pan pattern L R R L.
void resetModule(Module& module, const Options& options);

// True when any track holds an event that does something.
bool holdsSongData(const Module& module);

// The POSIX cksum CRC of a byte sequence (equal to the first number of cksum(1)).
std::uint32_t cksum(std::span<const std::uint8_t> data);

}  // namespace trv
