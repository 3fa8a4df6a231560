/*
 * Carries a whole run from the command line to the exit status. Start-up registers drivers and
 * formats, reads the configuration and then the options, and opens the output before a module is
 * loaded. The module loop then loads, checks and plays one name after another, steered by the skip
 * state that keys and signals leave in the interaction object. Options, drivers and the current
 * module are shared by all these steps, so a step that borrows a setting puts it back. The end of
 * the run drains and closes the driver, and only then is the status chosen, since closing can
 * still bring a write failure to light.
 */
#include "front/session.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "depack/limits.h"
#include "drivers/drivers.h"
#include "front/config.h"
#include "front/help_text.h"
#include "front/playlist.h"
#include "front/register_formats.h"
#include "front/shown_text.h"
#include "load/load_module.h"
#include "load/module_probe.h"
#include "model/flags.h"
#include "platform/background.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/thread_priority.h"
#include "player/subsongs.h"

namespace trv {
namespace {

// Gives the text after the last slash, so "/usr/bin/trv" becomes "trv". A null or empty path falls
// back to that same name, which keeps every message prefixed.
std::string baseName(const char* path) {
    if (!path || !*path) return "trv";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char* home() { return std::getenv("HOME"); }

// Swaps each position with one drawn from the whole list. An empty list skips the loop, so the
// remainder by n is not taken with n at zero. The order depends on the seed set in startUp.
void shuffle(std::vector<std::string>& names) {
    const std::size_t n = names.size();
    for (std::size_t i = 0; i < n; ++i) std::swap(names[i], names[static_cast<std::size_t>(std::rand()) % n]);
}

constexpr const char* kNoSoundDeviceHint =
    "no sound device could be opened; -o FILE writes the PCM to a file, -c to standard output\n";

// The texts end in a newline, so the caller adds none. Codes here and in openFailureStatus must be
// kept in step.
const char* openFailureText(int code) {
    switch (code) {
    case drv::NoneFound: return "driver not specified\n";
    case drv::NoSuchDriver: return "driver does not exist\n";
    case drv::DeviceFailure: return "can't initialize driver\n";
    default: return "unknown error\n";
    }
}

// The exit status of a run in which every named module failed to load.
constexpr int kNothingLoaded = 1;
// The exit status of a run whose output could not be written.
constexpr int kOutputFailed = 1;

// The output format is fixed once the output is open: a per-module section
// that changed it would switch the format in the middle of the stream.
struct OutputFormat {
    int mono;
    int resolution;
    int frequency;
    explicit OutputFormat(const Options& o)
        : mono(o.outputFormat & outfmt::Mono), resolution(o.resolution), frequency(o.frequency) {}
    bool operator==(const OutputFormat&) const = default;
    // Only the Mono bit of outputFormat is replaced; its other bits keep what the per-module
    // section set. The stored mono is the masked bit itself, not 0 or 1, so it can be or-ed
    // straight back.
    void restore(Options& o) const {
        o.outputFormat = (o.outputFormat & ~outfmt::Mono) | mono;
        o.resolution = resolution;
        o.frequency = frequency;
    }
};

// The shell sees the low 8 bits: -3 arrives as 253, -1 as 255 and -128 as 128.
int openFailureStatus(int code) {
    switch (code) {
    case drv::NoneFound: return -3;
    case drv::NoSuchDriver: return -2;
    case drv::DeviceFailure: return -1;
    default: return -128;
    }
}

}  // namespace

// The hooks capture this, so they hold only while the Session stays at its address; the deleted
// copy operations keep it there. The player is handed the module, options and drivers, which the
// class declares ahead of it so that they are built first.
Session::Session()
    : player_(module_, options_, drivers_),
      interaction_(options_, InteractionHooks{
                                 [this](int op, int value) { return player_.playerControl(op, value); },
                                 [this](int first, int count, int value) { muteChannels(first, count, value); },
                                 [] { return platform::takePendingSkip(); },
                                 [] { return platform::pollKey(); },
                                 [] { return platform::inKeyMode(); },
                                 [this] { return player_.song().elapsed; },
                                 [this](double by) { player_.seekTo(player_.song().elapsed + by); },
                                 [this](int channel) { return drivers_.channelMuted(channel + options_.voiceBase); },
                             }) {}

// Order matters here: the options are reset before the configuration is read into them, and
// startUp parses the command line afterwards, so what is given there can override the
// configuration.
void Session::playerInit(int argc, char** argv) {
    registerDrivers(drivers_);
    registerFormats(formats_);
    options_ = Options{};
    drivers_.setEventCallback(nullptr);
    // The table has to be there before the options are parsed, because the parser's hook can call
    // muteChannels.
    drivers_.allocateMuteTable(64);
    bool noRc = false;
    // The configuration is read ahead of normal parsing, so --norc has to be looked for separately
    // in the raw arguments.
    for (int i = 1; i < argc; ++i) noRc = noRc || std::strcmp(argv[i], "--norc") == 0;
    if (!noRc) readConfig(options_, home());
}

int Session::openDriver() { return drivers_.openDriver(&options_); }

void Session::closeDriver() { drivers_.closeDriver(); }

// Returns the level that was in force, so a caller can lower it for one step and hand the result
// back afterwards.
int Session::setVerbosity(int level) { return std::exchange(options_.verbosity, level); }

MixerInfo Session::getMixerInfo() const {
    MixerInfo info;
    // A rate of 0 means there is no mixer setting to report; startUp leaves out its mixer line
    // then.
    info.rate = options_.driverMemory ? 0 : options_.frequency;
    info.bits = options_.resolution ? options_.resolution : 8;
    info.channels = (options_.outputFormat & outfmt::Mono) ? 1 : 2;
    // This is the masked flag bit, so test it for nonzero rather than comparing it with 1.
    info.interpolation = options_.flags & flags::Interpolate;
    return info;
}

// Name and type come from the options and the counts from the module header, so call it after a
// successful load and before module_ is emptied.
ModuleInfo Session::getModuleInfo() const {
    ModuleInfo info;
    info.name = options_.moduleName;
    info.type = options_.moduleType;
    const ModuleHeader& h = module_.header;
    info.channels = h.channelCount;
    info.patterns = h.patternCount;
    info.instruments = h.instrumentCount;
    info.tracks = h.trackCount;
    info.samples = h.sampleCount;
    info.songLength = h.songLength;
    return info;
}

// Covers first up to, but not including, first + count: 2 and 3 touch channels 2, 3 and 4. A count
// of zero or less changes nothing.
void Session::muteChannels(int first, int count, int value) {
    for (int ch = first; ch < first + count; ++ch) drivers_.setChannelMute(ch, value);
}

int Session::run(int argc, char** argv) {
    program_ = baseName(argc > 0 ? argv[0] : nullptr);
    // getopt's diagnostics name the program the way every other message does.
    std::vector<char*> args(argv, argv + argc);
    // From here args[0] points into program_, so program_ must not be changed while args is in
    // use. The index in first counts within args, which is why the names below are taken from
    // there and not from argv.
    if (!args.empty()) args[0] = program_.data();
    int first = 0;
    if (const auto status = startUp(argc, args.data(), first)) return *status;

    std::vector<std::string> names = expandPlaylists(
        std::vector<std::string>(args.begin() + first, args.end()), std::cin, [this](const std::string& list, int error) {
            std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), list.c_str(), std::strerror(error));
        });
    // Shuffling comes after the playlists are expanded, so their entries are mixed one by one with
    // the other names.
    if (flags_.random) shuffle(names);
    moduleLoop(names);
    endOfRun(songSeconds_);
    // The order sets the priority: a usage error outranks a failed output, and both outrank the
    // module count. These are read after endOfRun because it can still set outputFailed_.
    if (usageError_) return -1;
    if (outputFailed_) return kOutputFailed;
    return moduleCount_ > 0 ? 0 : kNothingLoaded;
}

// Compares device and inode numbers instead of names, so another spelling of the path or a link to
// the same file is caught as well.
bool Session::outputSpareOfModules(char* const* first, char* const* last) const {
    std::string output = options_.outputFile;
    // The file driver chosen without a file name is checked against trv.out.
    if (output.empty() && options_.driver == "file") output = "trv.out";
    struct stat target{};
    // A target that does not exist yet, standard output, and anything but a regular file, such as
    // /dev/null, hold no module that could be overwritten.
    if (output.empty() || output == "-" || ::stat(output.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return true;
    for (auto name = first; name != last; ++name) {
        struct stat module{};
        if (::stat(*name, &module) == 0 && module.st_dev == target.st_dev && module.st_ino == target.st_ino) {
            std::fprintf(stderr, "%s: %s: is one of the modules to play; not writing the output over it\n",
                         program_.c_str(), shown(output).c_str());
            return false;
        }
    }
    // Looks at the existing target itself, so a recognized module is refused even when it was not
    // named on the command line, for instance one listed in a playlist.
    if (const auto format = moduleFormatOf(formats_, output)) {
        std::fprintf(stderr, "%s: %s: is a module (%s); not writing the output over it\n", program_.c_str(),
                     shown(output).c_str(), shown(*format).c_str());
        return false;
    }
    return true;
}

// An empty result means the run goes on to the modules, with first set to the index of the first
// name; a value is the exit status.
std::optional<int> Session::startUp(int argc, char** argv, int& first) {
    playerInit(argc, argv);
    OptionContext ctx{options_, flags_,
                      [this](int f, int c, int v) { muteChannels(f, c, v); },
                      [this] { return trv::helpText(program_, options_, formats_, drivers_); }};
    ParseResult parsed = parseOptions(argc, argv, ctx);
    if (parsed.exitStatus) {
        std::fputs(parsed.output.c_str(), stdout);
        std::fflush(stdout);
        return *parsed.exitStatus;
    }
    first = parsed.firstModule;
    // A probe only opens the driver and reports on it, so it needs no module names.
    if (first >= argc && !flags_.probeOnly) {
        std::fprintf(stderr, "%s: no modules to play\nUse `%s --help' for more information.\n", program_.c_str(),
                     program_.c_str());
        return -1;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    std::srand(static_cast<unsigned>(now.tv_usec));
    // A named output file wins over any driver chosen by the configuration or the command line.
    if (!options_.outputFile.empty()) options_.driver = "file";
    // Loading only never makes a sound: unless a driver or an output was
    // named, the file driver writing nowhere stands in, so reports work on
    // machines without a sound device.
    if (flags_.loadOnly && options_.driver.empty() && options_.outputFile.empty()) {
        options_.driver = "file";
        options_.outputFile = "/dev/null";
    }
    if (options_.outputFile == "-" && isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: standard output is a terminal: not writing binary PCM to it (redirect it, or use -o FILE)\n",
                     program_.c_str());
        return -1;
    }
    // Asked before openDriver, so that a refused file has not yet been opened for output.
    if (!outputSpareOfModules(argv + first, argv + argc)) return -1;
    // With the signal ignored, a reader that goes away shows up as a failed write, which
    // reportOutputFailure can handle, instead of ending the process.
    platform::ignoreBrokenPipe();
    interaction_.background = platform::runsInBackground();
    interaction_.noCommands = flags_.noCommands;

    // Noted before the open, which is handed the options and could alter them; the failure report
    // below needs to know whether a driver had been asked for.
    const bool probing = options_.driver.empty();
    // In the background the driver is opened with verbosity 0. The saved level comes back right
    // after, whether or not the open succeeded.
    const int saved = interaction_.background ? setVerbosity(0) : options_.verbosity;
    const int opened = openDriver();
    setVerbosity(saved);
    if (opened < 0) {
        // The driver's own reason first (a file that cannot be made names
        // the file and the cause), then the general line.
        for (const auto& d : drivers_.drivers()) {
            // When no driver was named, the reasons of all drivers that recorded one are printed;
            // otherwise just those of the named driver.
            if ((probing || d->name == options_.driver) && !d->failure.empty())
                std::fprintf(stderr, "%s: %s\n", program_.c_str(), shown(d->failure).c_str());
        }
        std::fprintf(stderr, "%s: %s", program_.c_str(), openFailureText(opened));
        if (opened == drv::NoSuchDriver) {
            std::string names;
            for (const auto& d : drivers_.drivers()) names += (names.empty() ? "" : ", ") + d->name;
            std::fprintf(stderr, "%s: the drivers are: %s\n", program_.c_str(), names.c_str());
        }
        // Only the sound card may be missing; say how to get PCM anyway.
        if (probing || options_.driver == "dart")
            std::fprintf(stderr, "%s: %s", program_.c_str(), kNoSoundDeviceHint);
        return openFailureStatus(opened);
    }
    // Connected only once the driver is open; playerInit had cleared the callback.
    drivers_.setEventCallback([this](int word) { interaction_.onEvent(word); });
    if (options_.verbosity) std::fprintf(stderr, "Tarvelo %s %s\n", TRV_VERSION_TEXT, TRV_BUILD_DATE_TEXT);
    // A probe prints its report even at verbosity 0, since the report is its whole purpose.
    if (flags_.probeOnly || options_.verbosity) {
        const MixerInfo mix = getMixerInfo();
        std::fprintf(stderr, "Using %s\n", options_.driverDescription.c_str());
        if (mix.rate)
            std::fprintf(stderr, "Mixer set to %dbit, %d Hz, %s%s\n", mix.bits, mix.rate,
                         mix.interpolation ? "interpolated " : "", mix.channels >= 2 ? "stereo" : "mono");
    }
    // A probe leaves before the handlers and key mode are set up, so it has no terminal state to
    // restore.
    if (flags_.probeOnly) return 0;

    if (!platform::raiseThreadPriority()) {
        // PCM on standard output must stay clean, so the warning moves aside.
        std::FILE* out = options_.outputFile == "-" ? stderr : stdout;
        std::fputs("Error setting Priority.. Priority defaulting to the System Default.\n", out);
        std::fflush(out);
    }
    // Both sets of handlers are in place before key mode changes the terminal. endOfRun undoes key
    // mode at the end of a normal run.
    platform::installFatalHandlers();
    platform::installSkipHandlers();
    if (!interaction_.background) platform::enterKeyMode();
    return std::nullopt;
}

// The index is moved by hand to go back, always allowing for the loop's own increment. goingBack
// remembers the direction while modules fail to load, so that a broken file is stepped over the
// way the user was heading.
void Session::moduleLoop(std::vector<std::string>& names) {
    const int count = static_cast<int>(names.size());
    bool goingBack = false;
    bool lastFailed = false;
    int loadingLines = 0;
    for (int index = 0; index < count; ++index) {
        if (lastFailed && goingBack) {
            // At the start of the list the way back ends; from here on go
            // forward, or two failing modules would send us to and fro.
            if (index - 2 >= 0) index -= 2;
            else goingBack = false;
        }
        if (options_.verbosity && !interaction_.background) {
            if (loadingLines++) std::fputs("\n", stderr);
            std::fprintf(stderr, "Loading %s... (%d of %d)\n", shown(names[static_cast<std::size_t>(index)]).c_str(),
                         index + 1, count);
        }
        const int result = loadOne(names[static_cast<std::size_t>(index)]);
        lastFailed = result < 0;
        if (lastFailed) continue;
        goingBack = false;
        interaction_.stats = VoiceStats{};
        // Counted at once and taken back below if the requested song is missing; the count decides
        // the exit status and whether endOfRun prints a total.
        ++moduleCount_;
        info_ = getModuleInfo();
        interaction_.songLength = info_.songLength;
        interaction_.patterns = info_.patterns;
        // A start order outside the song ends the whole run, not just this module, and makes the
        // exit status -1.
        if (!startOrderFits()) {
            usageError_ = true;
            module_ = Module{};
            drivers_.storePatch(nullptr);
            break;
        }
        if (!flags_.loadOnly && !chooseSong(names[static_cast<std::size_t>(index)])) {
            // Nothing of it plays: for the exit status it failed.
            --moduleCount_;
            module_ = Module{};
            drivers_.storePatch(nullptr);
        } else if (!flags_.loadOnly) {
            playOne();
            if (reportOutputFailure(drivers_.selected())) break;
        } else {
            if (options_.verbosity && !interaction_.background) listSongs();
            // Nothing plays the module, so nothing else releases it.
            module_ = Module{};
            drivers_.storePatch(nullptr);
        }
        if (interaction_.skipState == skip::Previous) {
            // The loop adds 1 afterwards: from index 3 this gives 1, so module 2 is next. At index
            // 0 it gives -1, and the first module starts again.
            index -= index > 0 ? 2 : 1;
            goingBack = true;
        }
        if (interaction_.skipState == skip::Quit) break;
        // Cleared so that a skip meant for this module does not carry over to the next. Quit
        // leaves the loop above with its state intact, because endOfRun reads it.
        interaction_.skipState = skip::None;
    }
}

// Returns 0 when the module can be used, even if it was cut short, and otherwise the load code
// after printing the reason. The lambda lets a per-module section change the options but compares
// the output format before and after, and puts the old one back if it moved.
int Session::loadOne(const std::string& path) {
    LoadEnv env{formats_, module_, options_, drivers_, [](std::uint32_t checksum, std::uint64_t size, Options& o) {
                    const OutputFormat open(o);
                    readModuleConfig(o, checksum, size, home());
                    if (OutputFormat(o) == open) return;
                    open.restore(o);
                    if (o.verbosity)
                        std::fputs("Per-module setting ignored: the output format is fixed once the output is open\n",
                                   stderr);
                }};
    const int saved = interaction_.background ? setVerbosity(0) : options_.verbosity;
    errno = 0;
    const int result = loadModule(env, path);
    std::error_code directoryError;
    // Copied straight after the load, since the calls that follow may overwrite errno before
    // strerror is reached.
    const int error = errno;
    setVerbosity(saved);
    const std::string name = shown(path);
    // The error_code form of is_directory does not throw when the path cannot be examined; the
    // plain format message is printed then.
    if (result == ld::NotThisFormat && std::filesystem::is_directory(path, directoryError)) {
        std::fprintf(stderr, "%s: %s: is a directory\n", program_.c_str(), name.c_str());
    } else if (result == ld::NotThisFormat) {
        std::fprintf(stderr, "%s: %s: unrecognized file format\n", program_.c_str(), name.c_str());
    } else if (result == ld::Damaged) {
        std::fprintf(stderr, "%s: %s: possibly corrupted file\n", program_.c_str(), name.c_str());
    } else if (result == ld::CannotOpen) {
        std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), name.c_str(), std::strerror(error));
    } else if (result == ld::TooLarge) {
        std::fprintf(stderr, "%s: %s: unpacked size passes the limit of %zu MiB\n", program_.c_str(), name.c_str(),
                     depack::kMaxUnpackedSize >> 20);
    }
    const bool failed =
        result == ld::NotThisFormat || result == ld::Damaged || result == ld::CannotOpen || result == ld::TooLarge;
    if (failed) return result;
    // A file cut short plays what it holds; the silence where the rest
    // should be is said, whatever the verbosity.
    const LoadShortfall& cut = module_.shortfall;
    if (cut.missingSampleBytes)
        std::fprintf(stderr, "%s: %s: samples cut short: %llu of %llu bytes missing\n", program_.c_str(), name.c_str(),
                     static_cast<unsigned long long>(cut.missingSampleBytes),
                     static_cast<unsigned long long>(cut.wantedSampleBytes));
    // Some loaders read a little past the end of a whole file (a last
    // instrument stored shorter than its header size); a file cut short
    // is one that lacks sample data too.
    if (cut.readPastEnd && cut.missingSampleBytes)
        std::fprintf(stderr, "%s: %s: file ends at byte %llu; patterns and samples past it are missing\n",
                     program_.c_str(), name.c_str(), static_cast<unsigned long long>(cut.fileBytes));
    return 0;
}

// Called after each played module and again once the driver is closed. Setting outputFailed_ after
// the message keeps the second call from repeating it. A quiet failure leaves that flag alone, so
// it does not turn the exit status into a failure.
bool Session::reportOutputFailure(const DriverDescriptor* driver) {
    if (!driver || driver->writeFailure.empty()) return false;
    if (!outputFailed_ && !driver->writeFailureQuiet) {
        // Ends the status line first, which is redrawn in place without a newline.
        if (options_.verbosity && !interaction_.background) std::fputs("\n", stderr);
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), driver->writeFailure.c_str());
    }
    // A reader that went away wanted no more: the run ends as if quit.
    if (!driver->writeFailureQuiet) outputFailed_ = true;
    else interaction_.skipState = skip::Quit;
    return true;
}

bool Session::startOrderFits() {
    const int length = info_.songLength;
    // Order 0 passes even when the song reports no orders. With a length of 1, -s 1 is refused and
    // the range is given as 0 to 0.
    if (options_.startOrder < length || options_.startOrder == 0) return true;
    std::fprintf(stderr, "%s: -s %d: the song has %d order%s (0 to %d)\n", program_.c_str(), options_.startOrder,
                 length, length == 1 ? "" : "s", std::max(0, length - 1));
    return false;
}

bool Session::chooseSong(const std::string& name) {
    // Song 0 needs no selection: the module is left as it was loaded.
    if (options_.subsong > 0 && !selectSubsong(module_, options_, options_.subsong)) {
        const std::size_t count = findSubsongs(module_, options_).size();
        std::fprintf(stderr, "%s: %s: no song %d (the songs are 0 to %zu)\n", program_.c_str(), name.c_str(),
                     options_.subsong, count - 1);
        return false;
    }
    interaction_.songMs = module_.scan.durationMs;
    // Without -v a person at the terminal still sees what plays.
    if (!options_.verbosity && !interaction_.background && platform::messagesOnTerminal()) {
        // Whole seconds, cut and not rounded: 83900 ms gives 83, shown as 1:23.
        const int seconds = module_.scan.durationMs / 1000;
        std::fprintf(stderr, "%s [%s] %d:%02d\n", options_.moduleName.c_str(), options_.moduleType.c_str(),
                     seconds / 60, seconds % 60);
    }
    return true;
}

// A module with fewer than two songs prints nothing.
void Session::listSongs() {
    const std::vector<Subsong> songs = findSubsongs(module_, options_);
    if (songs.size() < 2) return;
    std::fprintf(stderr, "Songs          : %zu\n", songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const int ms = songs[i].durationMs;
        // 83456 ms splits into 1 minute, 23 seconds and 456 milliseconds, shown as 1:23.456.
        std::fprintf(stderr, "  song %-3zu     : order %d, %d:%02d.%03d\n", i, songs[i].firstOrder, ms / 60000,
                     ms / 1000 % 60, ms % 1000);
    }
}

void Session::playOne() {
    player_.playModule();
    // Song time, which a render to a file takes far less of than the clock.
    const int seconds = static_cast<int>(player_.song().elapsed);
    // Added before the early return, so the total is right at any verbosity.
    songSeconds_ += seconds;
    if (!options_.verbosity || interaction_.background) return;
    // The carriage return goes back over the status line, and the empty string padded to 46
    // columns blanks what is left of it.
    std::fprintf(stderr, "\rElapsed time   : %dmin%02ds %s%46s\n", seconds / 60, seconds % 60,
                 interaction_.skipState ? "(SKIPPED)" : " ", "");
    const VoiceStats& s = interaction_.stats;
    std::fprintf(stderr, "Channels used  : %d/%d", s.maxVoices, info_.channels);
    if (s.maxVoices) {
        // The mean is taken over row events: a voiceSum of 16 over 4 rows is 4.00, and with 8
        // channels that is 50.0%. Both divisors are tested for zero first.
        const double average = s.rowEvents > 0 ? s.voiceSum / s.rowEvents : 0.0;
        const double percent = info_.channels ? average * 100.0 / info_.channels : 0.0;
        std::fprintf(stderr, ", avg %.2f (%.1f%%)\n", average, percent);
    } else {
        std::fputs("\n", stderr);
    }
}

void Session::endOfRun(long long seconds) {
    if (!flags_.loadOnly && options_.verbosity && !interaction_.background && moduleCount_ >= 2) {
        // 3725 seconds come out as 1h02min05s.
        std::fprintf(stderr, "\n\t%d modules played, total time %lldh%02lldmin%02llds\n", moduleCount_, seconds / 3600,
                     (seconds % 3600) / 60, seconds % 60);
    }
    // Fetched before closing so that the failure fields can still be read afterwards. The sequence
    // is drain, close, then check, because the last writes may fail only while the driver closes.
    const DriverDescriptor* driver = drivers_.selected();
    // A run that ended by itself lets the sound card play the last note
    // out; quitting stops at once.
    if (interaction_.skipState != skip::Quit) drivers_.drainOutput();
    closeDriver();
    reportOutputFailure(driver);
    // The terminal is touched only if key mode is on, which it is not for a background run.
    const bool keyMode = platform::inKeyMode();
    if (keyMode && platform::restoreTerminal() != 0) std::fputs("can't reset terminal!\n", stderr);
}

}  // namespace trv
