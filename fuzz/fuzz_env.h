#pragma once
// What every fuzz target that loads modules shares: the registries filled
// as the front end fills them, one Options record, one Module, and the load
// sequence run on a buffer.

#include <cstddef>
#include <cstdint>

#include "load/registry.h"
#include "mixer/driver_layer.h"
#include "model/module.h"
#include "model/options.h"

namespace trv::fuzz {

// Lives for the whole fuzzing process: libFuzzer calls its entry point once
// per input, and registering the formats and drivers each time would hide
// the work under test.
struct FuzzEnv {
    FormatRegistry formats;
    Module module;
    Options options;
    DriverLayer drivers;

    // The output the file driver is opened with; the rate is kept low so
    // mixing stays cheap.
    enum class Output { Mono16, Stereo16 };
    explicit FuzzEnv(Output output = Output::Mono16);
    ~FuzzEnv();
    FuzzEnv(const FuzzEnv&) = delete;
    FuzzEnv& operator=(const FuzzEnv&) = delete;
    // Runs the load sequence (unpacking, probing every loader, the song
    // scan) on the bytes; returns what loadModule would.
    int load(const std::uint8_t* data, std::size_t size);
};

// Keeps external unpacking programs from being started on fuzz input: a
// top-level archive is skipped by the targets, and a nested one finds no
// program on an empty search path.
void isolateFromExternalPrograms();

// True when the bytes would be handed to an external unpacker.
bool needsExternalUnpacker(const std::uint8_t* data, std::size_t size);

}  // namespace trv::fuzz
