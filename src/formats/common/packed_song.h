#pragma once
// What every Amiga module packer does once its own layout is read. Each
// packer rewrote a 4-channel Protracker module (64-row patterns, up to 31
// samples, Protracker effects) into a layout of its own; its loader checks
// that the header is plausible (counts in range, tables and pattern data
// inside the file) before anything is allocated, answers "not this format"
// otherwise, and then hands the pieces to these steps, which build the
// Module the way the MOD loader would have built it from the original.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/common/file_range.h"
#include "formats/common/instrument_builder.h"
#include "formats/common/pattern_reader.h"
#include "formats/common/protracker_layout.h"
#include "formats/common/sample_loop.h"
#include "formats/common/sample_record.h"
#include "load/registry.h"

namespace trv::protracker {

// Seeks to the start and resets the ModuleHeader: 4 channels, 31
// instruments and samples, speed 6, tempo 125, global volume 64.
void begin(LoadContext& ctx);

// What a packer's header says, once read.
struct PackedSong {
    std::string type = {};                  // the module type the report names
    std::string title = {};                 // empty: the format stores none
    std::string_view tracker = {};
    std::span<const std::uint8_t> orders = {};
    int songLength = 0;
    int patterns = 0;
    // 4 track numbers per pattern, for the layouts whose patterns share
    // tracks; empty: every pattern has 4 tracks of its own.
    std::span<const int> trackTable = {};
    int tracks = 0;                         // with a track table: how many tracks
    std::span<const SampleRecord> samples = {};
    SampleRules rules = kPackerRules;
};

// Orders, counts, the report's header lines, the instruments and empty
// 64-row patterns. The instrument and sample counts are the header's (31
// unless the loader set others).
void startPackedSong(LoadContext& ctx, const PackedSong& song);

// After the patterns: Protracker's period range, and the samples.
void finishPackedSong(LoadContext& ctx, const SampleLoop& samples = {});

// Orders and song length; the pattern count is left to the caller.
void setOrders(Module& module, std::span<const std::uint8_t> orders, int songLength);

// Module type and title, then the common report lines.
void announce(LoadContext& ctx, std::string type, std::string title, std::string_view tracker = {});

// Sets the Amiga period range, as Protracker limits it.
void setAmigaRange(Module& module);

}  // namespace trv::protracker
