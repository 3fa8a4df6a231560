/*
 * Builds the help and version texts as strings and prints nothing itself. The help text joins a
 * version banner, wrapped lists of the registered formats and drivers, each driver's own options
 * and a fixed summary of command line options. Defaults in that summary come from the Options
 * passed in, so settings changed before the call show up in it. Lists go through a writer that
 * tracks the current column, and the aligned lines through a small wrapper around snprintf.
 */
#include "front/help_text.h"

#include <cstdio>
#include <sstream>

#include "load/registry.h"
#include "mixer/driver_layer.h"
#include "model/flags.h"

namespace trv {
namespace {

constexpr int kIndent = 3;
constexpr int kWidth = 78;

// Breaks lines between words, also inside an item. column_ runs one ahead of the characters on the
// line, because each word is counted with a blank: after the indent of 3 and a five letter word
// the line holds 8 characters and column_ is 9.
class ListWriter {
public:
    ListWriter() { out_ = std::string(kIndent, ' '); }
    void add(const std::string& item, char separator) {
        // True once the line holds a word, so no separator is put before the first item.
        if (column_ > kIndent) {
            // The separator goes directly behind the previous word and the blank follows with the
            // next word. With ' ' as separator this makes two blanks, which is how wrappedList
            // sets off the count.
            ++column_;
            out_ += separator;
        }
        // Extraction splits at white space, so several blanks within an item shrink to one.
        std::istringstream words(item);
        std::string word;
        while (words >> word) {
            const int length = static_cast<int>(word.size()) + 1;
            // The blank is included in the count, so the text of a wrapped line ends by column 77.
            if (column_ + length > kWidth) {
                column_ = kIndent;
                out_ += '\n' + std::string(kIndent, ' ');
            } else if (column_ > kIndent) {
                out_ += ' ';
            }
            column_ += length;
            out_ += word;
        }
    }
    // Moves the text out, so the writer is finished after this call.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    int column_ = kIndent;
};

// Output beyond 511 characters is cut off. The arguments go to snprintf unchanged and must fit the
// format; a std::string has to be passed as c_str().
std::string format(const char* fmt, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// Holds plain pointers and owns no text, so whatever they point to must last until addGroup
// returns.
struct OptionLine {
    const char* option;
    const char* explanation;
};

void addGroup(std::string& out, const char* heading, std::initializer_list<OptionLine> lines) {
    out += "\n";
    out += heading;
    out += "\n";
    // The option is padded to 23 characters so that the explanations line up. A longer one would
    // not be cut but would push its explanation to the right.
    for (const auto& line : lines) out += format("   %-23s%s\n", line.option, line.explanation);
}

std::string optionSummary(const Options& options) {
    std::string out;
    addGroup(out, "Player control options:",
             {{"-D parameter[=val]", "Pass configuration parameter to the output driver"},
              {"-d --driver name", "Force output to the specified device"},
              {"--fix-sample-loops", "Use sample loop start /2 in MOD/UNIC/NP3"},
              {"--offset-bug-emulation", "Emulate Protracker 2.x bug in effect 9"},
              {"-l --loop", "Enable module looping"},
              {"-M --mute ch-list", "Mute the specified channels"},
              {"--nocmd", "Disable interactive commands"},
              {"--norc", "Don't read $HOME/.trvrc, $HOME/.trv/trv.conf or ./trv.conf"},
              {"-R --random", "Random order playing"},
              {"-S --solo ch-list", "Set channels to solo mode"},
              {"-s --start num", "Start from the specified order"},
              {"-T --tempo num", "Initial tempo (default 6)"},
              {"-t --time num", "Maximum playing time in seconds"}});
    // Kept in a variable because the table below stores only pan.c_str(); the string has to live
    // through that call. The same holds for rate and interp further down.
    const std::string pan = format("Percentual pan amplitude (default %d%%)", options.panAmplitude);
    addGroup(out, "Player sound options:",
             {{"-8 --8bit", "Convert 16 bit samples to 8 bit"},
              {"--chorus num", "Chorus depth (if supported)"},
              {"--crunch num", "Sample crunch (if supported)"},
              {"-m --mono", "Mono output"},
              {"--nofilter", "Disable IT filter"},
              {"--nopan", "Disable dynamic panning"},
              {"-P --pan pan", pan.c_str()},
              {"-r --reverse", "Reverse left/right stereo channels"},
              {"--reverb num", "Reverb depth (if supported)"},
              {"--stereo", "Stereo output"}});
    const std::string rate = format("Sampling rate in hertz (default %d Hz)", options.frequency);
    // Looks at the default flags, which the configuration file sets, and not at the flags of a
    // single module.
    const std::string interp = format("Enable/disable interpolation (default %s)",
                                      (options.defaultFlags & flags::Interpolate) ? "enabled" : "disabled");
    addGroup(out, "Software mixer options:",
             {{"-B --big-endian", "Use big-endian 16 bit samples"},
              {"-b --bits {8|16}", "Software mixer resolution (8 or 16 bits)"},
              {"-c --stdout", "Mix the module to stdout"},
              {"-f --frequency rate", rate.c_str()},
              {"-i --interpolate", interp.c_str()},
              {"--little-endian", "Use little-endian 16 bit samples"},
              {"-o --output-file name", "Mix the module to file ('-' for stdout)"},
              {"-u --unsigned", "Set the mixer to use unsigned samples"}});
    addGroup(out, "Information options:",
             {{"-h --help", "Print a summary of the command line options"},
              {"--load-only", "Load module and exit"},
              {"--probe-only", "Probe audio device and exit"},
              {"-q --quiet", "Quiet mode (verbosity level = 0)"},
              {"-V --version", "Print version information"},
              {"-v --verbose", "Verbose mode (incremental)"}});
    addGroup(out, "Song options:",
             {{"-g --gain dB", "Master gain, -24 to 24 dB (default 0; keys + and -)"},
              {"--info", "Print the module report and its songs, play nothing"},
              {"--repeat num", "Play each song num more times (-1 forever)"},
              {"--seek sec", "Start the first module at this time (or min:sec)"},
              {"--subsong num", "Play song num of each module (0 is the main song)"}});
    // How a script tells a run that played nothing from one that did.
    out += "\nExit status: 0 when a module was played (or loaded, with --load-only),\n"
           "1 when none of the named modules could be loaded or the output could not be\n"
           "written, 254 when interrupted, 255 for a usage error.\n";
    return out;
}

}  // namespace

// The count is added as an item of its own, so it may move to the next line or be broken there
// like any other words.
std::string wrappedList(const std::vector<std::string>& items, const std::string& countItem) {
    ListWriter list;
    for (const auto& item : items) list.add(item, ',');
    if (!countItem.empty()) list.add(countItem, ' ');
    return list.take();
}

std::string helpText(const std::string& programName, const Options& options, const FormatRegistry& formats,
                     const DriverLayer& drivers) {
    std::string out = format("Tarvelo %s %s\n", TRV_VERSION_TEXT, TRV_BUILD_DATE_TEXT);
    out += format("%s\n", TRV_BUILD_TEXT);
    // Joined directly, so a long program name is not subject to the length limit of format.
    out += "Usage: " + programName + " [options] [modules]\n";

    std::vector<std::string> items;
    for (const auto& f : formats.formats()) items.push_back(f.id + " (" + f.description + ")");
    out += "\nSupported module formats:\n";
    out += wrappedList(items, format("[%d known formats]", static_cast<int>(items.size()))) + "\n";

    // The vector is used again; without clearing it the formats would turn up among the drivers.
    // The format count has already been taken from it.
    items.clear();
    for (const auto& d : drivers.drivers()) items.push_back(d->name + " (" + d->description + ")");
    out += "\nAvailable drivers (statically linked):\n";
    out += wrappedList(items, "") + "\n";

    for (const auto& d : drivers.drivers()) {
        // A driver's help is a flat list of pairs, an option followed by its explanation. With
        // fewer than two strings there is no pair, and the heading is left out too.
        if (d->help.size() < 2) continue;
        out += "\n" + d->description + " options:\n";
        // Stops before an unpaired last string: five strings give two lines. Option names are
        // padded or cut to 20 characters.
        for (std::size_t i = 0; i + 1 < d->help.size(); i += 2)
            out += format("   -D%-20.20s %s\n", d->help[i].c_str(), d->help[i + 1].c_str());
    }
    return out + optionSummary(options);
}

std::string versionLine() { return format("Tarvelo %s\n", TRV_VERSION_TEXT); }

}  // namespace trv
