/*
 * Turns lines of "key = value" into player options. Each line is read with a length limit, split
 * into an entry and handed to a chain of key tables and comparisons, which either changes one
 * option or warns on stderr with the file name and line number. Player defaults come from the
 * first candidate file that opens, while per-module settings come from all of their files and
 * count only below a section header that matches the module. Flag keys go to the default flags in
 * the first case and to the current module's flags in the second; the other shared keys write the
 * same fields in both.
 */
#include "front/config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "drivers/drivers.h"
#include "front/numbers.h"
#include "model/flags.h"

namespace trv {
namespace {

// A longer line is continued as the next one: of 300 characters the first 255 form a line, one is
// dropped, and the remaining 44 are read as a further line with its own number.
constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kDriverNameLimit = 31;
constexpr int kLowestRate = 1000, kHighestRate = 48000;

// Beyond this amplitude every pan off the centre already reaches the edge
// of the voice's pan range; a larger one would only overflow the pan
// arithmetic.
constexpr int kPanAmplitudeLimit = 12800;

// A configuration file must be a regular file (or a link to one): a
// directory of that name opens but reads nothing, and would hide the
// candidates after it.
bool isRegularFile(const std::string& name) {
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

// Where a line came from, for the warnings about it.
struct LinePlace {
    // A reference, so a LinePlace must not outlive the name it was made with; the callers build
    // one for a single call.
    const std::string& file;
    int line;
};

// Said whatever the verbosity: a setting that is dropped without a word
// leaves the user believing it took effect.
void warn(const LinePlace& at, const std::string& what) {
    std::fprintf(stderr, "trv: %s:%d: %s\n", at.file.c_str(), at.line, what.c_str());
}

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char beyond ASCII may have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// yes/on/true/1 and no/off/false/0, in any case; nothing for anything else.
std::optional<bool> booleanValue(const std::string& value) {
    const std::string v = lowered(value);
    if (v == "yes" || v == "on" || v == "true" || v == "1") return true;
    if (v == "no" || v == "off" || v == "false" || v == "0") return false;
    return std::nullopt;
}

// Changes just the given bit and leaves the others as they are. With a value that is not a boolean
// the field keeps its former state.
void setBit(int& field, int bit, const ConfigEntry& e, const LinePlace& at) {
    const auto on = booleanValue(e.value);
    if (!on) {
        warn(at, e.key + " = " + e.value + ": expected yes, no, on, off, true, false, 1 or 0; line ignored");
        return;
    }
    if (*on) field |= bit;
    else field &= ~bit;
}

// A whole decimal number, or nothing after a warning.
std::optional<int> numberValue(const ConfigEntry& e, const LinePlace& at) {
    const auto value = wholeNumber(e.value, false);
    if (!value) {
        warn(at, e.key + " = " + e.value + ": not a whole number; line ignored");
        return std::nullopt;
    }
    // Limits the value before narrowing it: 3000000000 becomes 2147483647 and does not wrap to a
    // negative number.
    return static_cast<int>(std::clamp<long long>(*value, INT_MIN, INT_MAX));
}

// The field keeps its former value when the text is not a number; numberValue has already warned
// by then.
void setNumber(int& field, const ConfigEntry& e, const LinePlace& at) {
    if (const auto value = numberValue(e, at)) field = *value;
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
bool applySharedKey(Options& o, const ConfigEntry& e, const LinePlace& at) {
    // From here on a known key yields true even when its value was rejected, so the caller does
    // not add a warning about an unknown key.
    if (e.key == "mono") {
        setBit(o.outputFormat, outfmt::Mono, e, at);
    } else if (e.key == "mix") {
        if (const auto mix = numberValue(e, at)) o.panAmplitude = std::clamp(*mix, -kPanAmplitudeLimit, kPanAmplitudeLimit);
    } else if (e.key == "crunch") {
        setNumber(o.crunch, e, at);
    } else if (e.key == "chorus") {
        setNumber(o.chorus, e, at);
    } else if (e.key == "reverb") {
        setNumber(o.reverb, e, at);
    } else {
        return false;
    }
    return true;
}

// The field is passed in so that one table can serve both the default flags and a module's flags.
// The result tells whether the key was found, not whether its value was usable.
bool applyBoolKey(int& field, const ConfigEntry& e, const auto& table, const LinePlace& at) {
    for (const auto& k : table) {
        if (e.key == k.key) {
            setBit(field, k.bit, e, at);
            return true;
        }
    }
    return false;
}

void applyConfigEntry(Options& o, const ConfigEntry& e, const LinePlace& at) {
    // The first match ends the search: once a table or the shared keys know the key, the
    // comparisons below are not reached.
    if (applyBoolKey(o.defaultFlags, e, kFlagKeys, at) || applySharedKey(o, e, at)) return;
    if (e.key == "srate") {
        const auto rate = numberValue(e, at);
        if (!rate) return;
        // A rate out of range is adjusted, not ignored: 96000 becomes 48000 and the warning names
        // the rate in use. Text that is no number leaves the old rate.
        o.frequency = std::clamp(*rate, kLowestRate, kHighestRate);
        if (o.frequency != *rate)
            warn(at, "srate = " + e.value + ": the mixer runs from 1000 to 48000 Hz; using " +
                         std::to_string(o.frequency));
    } else if (e.key == "time") {
        // When there is no number the warning has been given, and both branches are passed over.
        // Zero is accepted.
        const auto seconds = numberValue(e, at);
        if (seconds && *seconds < 0) warn(at, "time = " + e.value + ": a time cannot be negative; line ignored");
        else if (seconds) o.timeLimit = *seconds;
    } else if (e.key == "verbosity") {
        setNumber(o.verbosity, e, at);
    } else if (e.key == "driver") {
        o.driver = e.value.substr(0, kDriverNameLimit);
    } else if (e.key == "bits") {
        const auto bits = numberValue(e, at);
        if (bits && *bits != 8 && *bits != 16) warn(at, "bits = " + e.value + ": expected 8 or 16; line ignored");
        else if (bits) o.resolution = *bits;
    } else if (driverTakesParam(e.key)) {
        // Parameters are kept in file order as "key=value", joined again without blanks. Once the
        // list is full, further ones are dropped with a warning.
        if (o.driverParams.size() < Options::kMaxDriverParams) o.driverParams.push_back(e.key + "=" + e.value);
        else warn(at, "too many driver parameters; " + e.key + " ignored");
    } else {
        warn(at, "unknown key '" + e.key + "'; line ignored");
    }
}

// Player-wide keys such as srate, time or driver are not looked up here, so in a per-module file
// they count as unknown.
void applyModuleEntry(Options& o, const ConfigEntry& e, const LinePlace& at) {
    if (applyBoolKey(o.flags, e, kFlagKeys, at) || applyBoolKey(o.flags, e, kModuleOnlyKeys, at)) return;
    if (!applySharedKey(o, e, at)) warn(at, "unknown key '" + e.key + "'; line ignored");
}

// A section header ":checksum size": both numbers, or nothing when either is
// missing or zero.
std::optional<std::pair<std::uint32_t, std::uint32_t>> sectionHeader(const std::string& line) {
    const std::size_t checksumEnd = line.find_first_of(" \t", 1);
    // The text starts after the colon, so its length is one less than the position of the blank:
    // in ":12ab 99" the blank is at 5 and four characters are taken.
    const std::string checksumText = line.substr(1, checksumEnd == std::string::npos ? std::string::npos : checksumEnd - 1);
    std::string sizeText;
    if (checksumEnd != std::string::npos) {
        const std::size_t start = line.find_first_not_of(" \t", checksumEnd);
        // Anything after the size is left out. Without a further blank the length becomes huge,
        // and substr stops at the end of the line.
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
    // Tested before reading, so an empty line still returns true with an empty text and is counted
    // by the callers.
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
    // Blanks inside a value go too: "driver = my dev" gives the value "mydev".
    std::erase_if(line, [](char c) { return c == ' ' || c == '\t'; });
    // Leading equals signs are passed over, and the key ends at the next one. Later ones belong to
    // the value: "=a=b=c" gives key "a" and value "b=c".
    const std::size_t keyStart = line.find_first_not_of('=');
    if (keyStart == std::string::npos) return std::nullopt;
    const std::size_t equals = line.find('=', keyStart);
    if (equals == std::string::npos || equals + 1 >= line.size()) return std::nullopt;
    return ConfigEntry{line.substr(keyStart, equals - keyStart), line.substr(equals + 1)};
}

void applyConfig(Options& options, std::istream& in, const std::string& fileName) {
    std::string line;
    int number = 0;
    while (readConfigLine(in, line)) {
        // Counts blank and comment lines as well, so that warnings name the line an editor would
        // show as long as no line exceeds the limit.
        ++number;
        if (auto entry = splitConfigLine(line)) applyConfigEntry(options, *entry, LinePlace{fileName, number});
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
        applyConfig(options, in, name);
        // Stops at the first file that opens, even if it holds no valid setting; the candidates
        // are alternatives and are not merged.
        return 0;
    }
    return -1;
}

void applyModuleConfig(Options& options, std::istream& in, const std::string& fileName, std::uint32_t checksum,
                       std::uint64_t size) {
    // Settings above the first section header therefore apply to no module.
    bool matching = false;
    std::string line;
    int number = 0;
    while (readConfigLine(in, line)) {
        ++number;
        // The comment is cut before the test for a header, so a section that is commented out does
        // not start. The colon must be the very first character of the line.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (!line.empty() && line[0] == ':') {
            if (const auto header = sectionHeader(line)) {
                // The size in a header has 32 bits, so a module of 4 GiB or more matches no
                // section.
                matching = header->first == checksum && header->second == size;
                if (matching && options.verbosity > 2)
                    std::fprintf(stderr, "Matching CRC in %s (%u)\n", fileName.c_str(), static_cast<unsigned>(checksum));
            }
            continue;
        }
        if (!matching) continue;
        if (auto entry = splitConfigLine(line)) applyModuleEntry(options, *entry, LinePlace{fileName, number});
    }
}

void readModuleConfig(Options& options, std::uint32_t checksum, std::uint64_t size, const char* home) {
    for (const auto& name : moduleConfigFileNames(home)) {
        if (!isRegularFile(name)) continue;
        std::ifstream in(name, std::ios::binary);
        // Does not stop after a file that opened: a later file can change what an earlier one set.
        if (in) applyModuleConfig(options, in, name, checksum, size);
    }
}

}  // namespace trv
