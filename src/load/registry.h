#pragma once
// Module formats: one loader function per format, all with one signature,
// registered in probe order by the front end at start-up.

#include <string>
#include <vector>

#include "base/reader.h"
#include "load/load_report.h"
#include "model/module.h"
#include "model/options.h"

namespace trv {

class DriverLayer;

// Loader results.
namespace ld {
inline constexpr int Loaded = 0;
inline constexpr int NotThisFormat = -1;
inline constexpr int Damaged = -2;
inline constexpr int CannotOpen = -3;
inline constexpr int OutOfMemory = -10;
inline constexpr int TooLarge = -11;  // the unpacked data passes the depacker's size limit
}  // namespace ld

// What a loader works with: the whole (unpacked) file, the Module to fill,
// the Options record, the patch store that sample ingestion fills and the
// report it describes the module in.
struct LoadContext {
    Reader& file;
    Module& module;
    Options& options;
    DriverLayer& drivers;
    LoadReport& report;
};

using LoaderFn = int (*)(LoadContext&);

struct FormatEntry {
    std::string id;
    std::string description;
    LoaderFn loader = nullptr;
};

class FormatRegistry {
public:
    void addFormat(std::string id, std::string description, LoaderFn loader) {
        entries_.push_back({std::move(id), std::move(description), loader});
    }
    const std::vector<FormatEntry>& formats() const { return entries_; }

private:
    std::vector<FormatEntry> entries_;
};

}  // namespace trv
