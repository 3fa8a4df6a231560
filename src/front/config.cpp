#include "front/config.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "front/numbers.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kDriverNameLimit = 31;

// Beyond this amplitude every pan off the centre already reaches the edge
// of the voice's pan range; a larger one would only overflow the pan
// arithmetic.
constexpr int kPanAmplitudeLimit = 12800;

// A configuration file must be a regular file (or a link to one): a
// directory of that name opens but reads nothing, and would hide the
// candidates after it.
bool isRegularFile(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

bool truthy(const std::string& value) { return !value.empty() && (value[0] == 'y' || value[0] == 'o'); }

void setBit(int& field, int bit, const std::string& value) {
    if (truthy(value)) field |= bit;
    else field &= ~bit;
}

struct BoolKey {
    const char* key;
    int bit;
};

// Keys both files know, as bits of the default flags or of the module's flags.
constexpr BoolKey kFlagKeys[] = {
    {"8bit", flags::EightBitSamples}, {"interpolate", flags::Interpolate}, {"loop", flags::LoopModule},
    {"reverse", flags::ReverseStereo}, {"pan", flags::DynamicPan},      {"filter", flags::ResonantFilter},
};
// Keys only the per-module file knows.
constexpr BoolKey kModuleOnlyKeys[] = {{"fixloop", flags::HalveLoopStart}, {"fx9bug", flags::Effect9Quirk}};

// Settings both files share beyond the flag bits; true when the key was one.
bool applySharedKey(Options& o, const ConfigEntry& e) {
    if (e.key == "mono") setBit(o.outputFormat, outfmt::Mono, e.value);
    else if (e.key == "mix") o.panAmplitude = std::clamp(parseDecimal(e.value), -kPanAmplitudeLimit, kPanAmplitudeLimit);
    else if (e.key == "crunch") o.crunch = parseDecimal(e.value);
    else if (e.key == "chorus") o.chorus = parseDecimal(e.value);
    else if (e.key == "reverb") o.reverb = parseDecimal(e.value);
    else return false;
    return true;
}

bool applyBoolKey(int& field, const ConfigEntry& e, const auto& table) {
    for (const auto& k : table) {
        if (e.key == k.key) {
            setBit(field, k.bit, e.value);
            return true;
        }
    }
    return false;
}

void applyConfigEntry(Options& o, const ConfigEntry& e) {
    if (applyBoolKey(o.defaultFlags, e, kFlagKeys) || applySharedKey(o, e)) return;
    if (e.key == "srate") o.frequency = parseDecimal(e.value);
    else if (e.key == "time") o.timeLimit = parseDecimal(e.value);
    else if (e.key == "verbosity") o.verbosity = parseDecimal(e.value);
    else if (e.key == "driver") o.driver = e.value.substr(0, kDriverNameLimit);
    else if (e.key == "bits") {
        const int bits = parseDecimal(e.value);
        o.resolution = bits == 8 || bits == 16 ? bits : 16;
    } else if (o.driverParams.size() < Options::kMaxDriverParams) {
        o.driverParams.push_back(e.key + "=" + e.value);
    }
}

void applyModuleEntry(Options& o, const ConfigEntry& e) {
    if (applyBoolKey(o.flags, e, kFlagKeys) || applyBoolKey(o.flags, e, kModuleOnlyKeys)) return;
    applySharedKey(o, e);
}

// A section header ":checksum size": both numbers, or nothing when either is
// missing or zero.
std::optional<std::pair<std::uint32_t, std::uint32_t>> sectionHeader(const std::string& line) {
    const std::size_t checksumEnd = line.find_first_of(" \t", 1);
    const std::string checksumText = line.substr(1, checksumEnd == std::string::npos ? std::string::npos : checksumEnd - 1);
    std::string sizeText;
    if (checksumEnd != std::string::npos) {
        const std::size_t start = line.find_first_not_of(" \t", checksumEnd);
        if (start != std::string::npos) sizeText = line.substr(start, line.find_first_of(" \t", start) - start);
    }
    const std::uint32_t checksum = parseGeneralUnsigned(checksumText);
    const std::uint32_t size = parseGeneralUnsigned(sizeText);
    if (checksum == 0 || size == 0) return std::nullopt;
    return std::make_pair(checksum, size);
}

}  // namespace

bool readConfigLine(std::istream& in, std::string& line) {
    line.clear();
    if (in.peek() == std::char_traits<char>::eof()) return false;
    while (line.size() < kLineLimit) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || c == '\n') break;
        line += static_cast<char>(in.get());
    }
    in.get();
    return true;
}

std::optional<ConfigEntry> splitConfigLine(std::string line) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::erase_if(line, [](char c) { return c == ' ' || c == '\t'; });
    const std::size_t keyStart = line.find_first_not_of('=');
    if (keyStart == std::string::npos) return std::nullopt;
    const std::size_t equals = line.find('=', keyStart);
    if (equals == std::string::npos || equals + 1 >= line.size()) return std::nullopt;
    return ConfigEntry{line.substr(keyStart, equals - keyStart), line.substr(equals + 1)};
}

void applyConfig(Options& options, std::istream& in) {
    std::string line;
    while (readConfigLine(in, line)) {
        if (auto entry = splitConfigLine(line)) applyConfigEntry(options, *entry);
    }
}

std::vector<std::string> configFileNames(const char* home) {
    std::vector<std::string> names;
    if (home) {
        names.push_back(std::string(home) + "/.trvrc");
        names.push_back(std::string(home) + "/.trv/trv.conf");
    }
    names.push_back("trv.conf");
    return names;
}

std::vector<std::string> moduleConfigFileNames(const char* home) {
    std::vector<std::string> names{"trv-modules.conf"};
    if (home) names.push_back(std::string(home) + "/.trv/modules.conf");
    return names;
}

int readConfig(Options& options, const char* home) {
    for (const auto& name : configFileNames(home)) {
        if (!isRegularFile(name)) continue;
        std::ifstream in(name, std::ios::binary);
        if (!in) continue;
        applyConfig(options, in);
        return 0;
    }
    return -1;
}

void applyModuleConfig(Options& options, std::istream& in, const std::string& fileName, std::uint32_t checksum,
                       std::uint64_t size) {
    bool matching = false;
    std::string line;
    while (readConfigLine(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (!line.empty() && line[0] == ':') {
            if (const auto header = sectionHeader(line)) {
                matching = header->first == checksum && header->second == size;
                if (matching && options.verbosity > 2)
                    std::fprintf(stderr, "Matching CRC in %s (%u)\n", fileName.c_str(), static_cast<unsigned>(checksum));
            }
            continue;
        }
        if (!matching) continue;
        if (auto entry = splitConfigLine(line)) applyModuleEntry(options, *entry);
    }
}

void readModuleConfig(Options& options, std::uint32_t checksum, std::uint64_t size, const char* home) {
    for (const auto& name : moduleConfigFileNames(home)) {
        if (!isRegularFile(name)) continue;
        std::ifstream in(name, std::ios::binary);
        if (in) applyModuleConfig(options, in, name, checksum, size);
    }
}

}  // namespace trv
