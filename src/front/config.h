#pragma once
// The configuration file (player defaults) and the per-module configuration
// files (settings for single modules, found by checksum and size).

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "model/options.h"

namespace trv {

// Reads one line: at most 255 characters up to the next new line, then one
// more character is dropped (normally that new line). False at the end.
bool readConfigLine(std::istream& in, std::string& line);

struct ConfigEntry {
    std::string key;
    std::string value;
};
// The key and value of a line with the comment cut off and every blank and
// tab removed; nothing when either is empty.
std::optional<ConfigEntry> splitConfigLine(std::string line);

// Applies the configuration file's settings. A line that cannot be taken
// as written (an unknown key, a value of the wrong kind) is ignored with a
// warning naming fileName and the line, whatever the verbosity.
void applyConfig(Options& options, std::istream& in, const std::string& fileName = "configuration");
// Reads the first configuration file that opens, of $HOME/.trvrc,
// $HOME/.trv/trv.conf and ./trv.conf; -1 when none opens.
int readConfig(Options& options, const char* home);

// Applies the sections of one per-module file that match the module.
void applyModuleConfig(Options& options, std::istream& in, const std::string& fileName, std::uint32_t checksum,
                       std::uint64_t size);
// Both per-module files in turn: ./trv-modules.conf, then
// $HOME/.trv/modules.conf (so the latter wins).
void readModuleConfig(Options& options, std::uint32_t checksum, std::uint64_t size, const char* home);

// The candidate names, in the order they are tried.
std::vector<std::string> configFileNames(const char* home);
std::vector<std::string> moduleConfigFileNames(const char* home);

}  // namespace trv
