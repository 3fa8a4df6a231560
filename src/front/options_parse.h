#pragma once
// The command line: settings into the Options record and the front end's
// own switches; what remains are the module names.

#include <functional>
#include <optional>
#include <string>

#include "model/options.h"

namespace trv {

// Front-end switches the command line sets.
struct FrontFlags {
    bool probeOnly = false;
    bool loadOnly = false;
    bool random = false;
    bool noCommands = false;
    bool info = false;          // --info: the load report and the songs, nothing played
};

struct OptionContext {
    Options& options;
    FrontFlags& flags;
    // muteChannels(first, count, value): 1 mute, 0 unmute, -1 toggle.
    std::function<void(int first, int count, int value)> mute;
    // The help text, built at the moment -h is met.
    std::function<std::string()> help;
};

struct ParseResult {
    int firstModule = 0;             // index in argv of the first module name
    std::optional<int> exitStatus;   // the run ends here (help, version, bad option)
    std::string output;              // text for standard output (help, version)
};

// Parses with GNU getopt_long rules: options and names may be mixed (the
// names are moved to the end of argv unless POSIXLY_CORRECT is set), long
// options may be abbreviated, "--" ends the options. Diagnostics of the
// parser go to standard error.
ParseResult parseOptions(int argc, char** argv, OptionContext& ctx);

// Appends a driver parameter (leading white space dropped); false when all
// slots are taken.
bool addDriverParam(Options& options, std::string_view text);

}  // namespace trv
