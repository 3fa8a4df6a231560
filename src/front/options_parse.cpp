/*
 * Turns the command line into settings. parseOptions asks getopt_long for one option at a time and
 * passes it to applyOption, which offers it to applyPlayerOption first and handles what is left in
 * its own switch. Among these helpers an empty optional means carry on, while a value is the run's
 * exit status and stops the loop at once. Options act in the order they are given, so a later one
 * works on what an earlier one left behind. Feature switches gather in defaultFlags and reach
 * flags only when the loop has run to its end.
 */
#include "front/options_parse.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "drivers/drivers.h"
#include "front/channel_list.h"
#include "front/help_text.h"
#include "front/numbers.h"
#include "front/player_options.h"
#include "model/flags.h"

namespace trv {
namespace {

// Codes of the options that have no short form.
enum LongOnly : int {
    // Starting at 256 keeps these codes clear of every short option letter, and the list ends at
    // 268, below the extopt codes that begin at 512. A new entry must stay inside that gap,
    // because all of them come back through the same getopt result.
    kChorus = 256,
    kCrunch,
    kFixLoops,
    kOffsetBug,
    kLittleEndian,
    kLoadOnly,
    kNoCmd,
    kNoFilter,
    kNoPan,
    kNoRc,
    kProbeOnly,
    kReverb,
    kStereo,
};

// A colon marks a letter that takes a value. The letter g is listed here although its handling is
// in applyPlayerOption. A new short option needs its letter here as well as a case in one of the
// two switches.
constexpr const char* kShortOptions = "8Bb:cD:d:f:g:hilM:mo:P:qRrS:s:T:t:uVv";

// With a null third field getopt_long returns the fourth, so a long name mapped to a letter
// behaves exactly like the short option. The row of zeros ends the table and must stay last.
const option kLongOptions[] = {
    {"8bit", no_argument, nullptr, '8'},
    {"big-endian", no_argument, nullptr, 'B'},
    {"bits", required_argument, nullptr, 'b'},
    {"chorus", required_argument, nullptr, kChorus},
    {"crunch", required_argument, nullptr, kCrunch},
    {"driver", required_argument, nullptr, 'd'},
    {"fix-sample-loops", no_argument, nullptr, kFixLoops},
    {"frequency", required_argument, nullptr, 'f'},
    {"offset-bug-emulation", no_argument, nullptr, kOffsetBug},
    {"help", no_argument, nullptr, 'h'},
    {"interpolate", no_argument, nullptr, 'i'},
    {"little-endian", no_argument, nullptr, kLittleEndian},
    {"load-only", no_argument, nullptr, kLoadOnly},
    {"loop", no_argument, nullptr, 'l'},
    {"mute", required_argument, nullptr, 'M'},
    {"mono", no_argument, nullptr, 'm'},
    {"nocmd", no_argument, nullptr, kNoCmd},
    {"nofilter", no_argument, nullptr, kNoFilter},
    {"nopan", no_argument, nullptr, kNoPan},
    {"norc", no_argument, nullptr, kNoRc},
    {"output-file", required_argument, nullptr, 'o'},
    {"pan", required_argument, nullptr, 'P'},
    {"probe-only", no_argument, nullptr, kProbeOnly},
    {"quiet", no_argument, nullptr, 'q'},
    {"random", no_argument, nullptr, 'R'},
    {"reverb", required_argument, nullptr, kReverb},
    {"reverse", no_argument, nullptr, 'r'},
    {"solo", required_argument, nullptr, 'S'},
    {"start", required_argument, nullptr, 's'},
    {"stdout", no_argument, nullptr, 'c'},
    {"stereo", no_argument, nullptr, kStereo},
    {"tempo", required_argument, nullptr, 'T'},
    {"time", required_argument, nullptr, 't'},
    {"unsigned", no_argument, nullptr, 'u'},
    {"version", no_argument, nullptr, 'V'},
    {"verbose", no_argument, nullptr, 'v'},
    {"gain", required_argument, nullptr, extopt::Gain},
    {"subsong", required_argument, nullptr, extopt::Subsong},
    {"seek", required_argument, nullptr, extopt::Seek},
    {"repeat", required_argument, nullptr, extopt::Repeat},
    {"info", no_argument, nullptr, extopt::Info},
    {nullptr, 0, nullptr, 0},
};

// A number option's value: a whole number within its range, or nothing
// after telling the user which option wanted what.
struct NumberRule {
    const char* option;   // as the user knows it: "-f (--frequency)"
    long long low, high;
    bool general;         // hexadecimal and octal forms are taken too
};

// The rule's general field decides how a leading 0 reads: "-P 010" is 10 because pan is decimal
// only, while "-s 010" is octal and gives 8.
std::optional<int> numberValue(const NumberRule& rule, const char* arg, const char* programName) {
    const auto value = wholeNumber(arg ? arg : "", rule.general);
    // The range is tested on the wide value, before the cast to int. A number too large for int,
    // which wholeNumber returns saturated, therefore fails the test instead of wrapping into
    // range.
    if (value && *value >= rule.low && *value <= rule.high) return static_cast<int>(*value);
    std::fprintf(stderr, "%s: %s: invalid value '%s': expected a whole number from %lld to %lld\n", programName,
                 rule.option, arg ? arg : "", rule.low, rule.high);
    return std::nullopt;
}

constexpr long long kIntMax = 2147483647;
constexpr NumberRule kFrequencyRule{"-f (--frequency)", 1000, 48000, false};
constexpr NumberRule kPanRule{"-P (--pan)", 0, 100, false};
constexpr NumberRule kStartRule{"-s (--start)", 0, 255, true};
constexpr NumberRule kTempoRule{"-T (--tempo)", 0, 255, true};
constexpr NumberRule kTimeRule{"-t (--time)", 0, kIntMax, true};
constexpr NumberRule kChorusRule{"--chorus", 0, 255, true};
constexpr NumberRule kReverbRule{"--reverb", 0, 255, true};
constexpr NumberRule kCrunchRule{"--crunch", 0, kIntMax, true};

// An empty problem text means the list is good. Callers run this before they touch a channel, so a
// refused list leaves the mute state as it was.
bool channelListFits(const char* option, const char* list, const char* programName) {
    const std::string problem = channelListProblem(list ? list : "");
    if (problem.empty()) return true;
    std::fprintf(stderr, "%s: %s: invalid channel list '%s': %s (channels are 0 to 63)\n", programName, option,
                 list ? list : "", problem.c_str());
    return false;
}

void muteList(OptionContext& ctx, const char* list, int value) {
    forEachListedChannel(list, [&](int ch) { ctx.mute(ch, 1, value); });
}

// Sets a field from a checked value; the run's exit status when it is refused.
std::optional<int> setNumber(int& field, const NumberRule& rule, const char* arg, const char* programName) {
    const auto value = numberValue(rule, arg, programName);
    // Here -1 is the exit status handed up to parseOptions, not a value for the field, which keeps
    // its earlier setting.
    if (!value) return -1;
    field = *value;
    return std::nullopt;
}

// Applies one option; returns an exit status when the option ends the run.
std::optional<int> applyOption(int code, const char* arg, OptionContext& ctx, ParseResult& result,
                               const char* programName) {
    Options& o = ctx.options;
    bool handled = false;
    std::string error;
    // Has to run before the switch below, which has no case for the extopt codes: without this
    // call --gain would land in the default branch and end the run.
    const auto extra = applyPlayerOption(code, arg, ctx, handled, error);
    if (handled) {
        // A handled option carries a status only when its value was refused, and the error text is
        // filled in just for that case.
        if (extra) std::fprintf(stderr, "%s: %s\nUse `%s --help' for more information.\n", programName, error.c_str(), programName);
        return extra;
    }
    switch (code) {
    case '8': o.defaultFlags |= flags::EightBitSamples; break;
    case 'B': o.defaultFlags |= flags::BigEndianSamples; break;
    case kLittleEndian: o.defaultFlags &= ~flags::BigEndianSamples; break;
    case 'b': {
        const auto bits = wholeNumber(arg ? arg : "", false);
        // A single range cannot express this choice, since 8 to 16 would let 12 through, so the
        // value is compared with both widths instead of going through a NumberRule.
        if (!bits || (*bits != 8 && *bits != 16)) {
            std::fprintf(stderr, "%s: -b (--bits): invalid value '%s': expected 8 or 16\n", programName, arg ? arg : "");
            return -1;
        }
        o.resolution = static_cast<int>(*bits);
        break;
    }
    case kChorus: return setNumber(o.chorus, kChorusRule, arg, programName);
    case kCrunch: return setNumber(o.crunch, kCrunchRule, arg, programName);
    case kReverb: return setNumber(o.reverb, kReverbRule, arg, programName);
    case 'c': o.outputFile = "-"; break;
    case 'o': o.outputFile = arg; break;
    case 'D':
        // Checked before the parameter is stored: a malformed one ends the run, whereas one too
        // many only brings a warning and parsing goes on.
        if (const std::string problem = driverParamProblem(arg ? arg : ""); !problem.empty()) {
            std::fprintf(stderr, "%s: -D %s: %s\n", programName, arg ? arg : "", problem.c_str());
            return -1;
        }
        // Beyond the last slot a parameter is dropped, and the user told so.
        if (!addDriverParam(o, arg)) std::fprintf(stderr, "%s: too many driver parameters, %s ignored\n", programName, arg);
        break;
    case 'd': o.driver = arg; break;
    case kFixLoops: o.defaultFlags |= flags::HalveLoopStart; break;
    case kOffsetBug: o.defaultFlags |= flags::Effect9Quirk; break;
    case 'f': return setNumber(o.frequency, kFrequencyRule, arg, programName);
    case 'h':
        result.output = ctx.help ? ctx.help() : std::string{};
        return 0;   // asking for help is no failure
    // Toggles rather than sets, so the result depends on the state before parsing, and giving -i
    // twice restores it.
    case 'i': o.defaultFlags ^= flags::Interpolate; break;
    case kLoadOnly: ctx.flags.loadOnly = true; break;
    case 'l': o.defaultFlags |= flags::LoopModule; break;
    case 'M':
        if (!channelListFits("-M (--mute)", arg, programName)) return -1;
        muteList(ctx, arg, 1);
        break;
    case 'S':
        if (!channelListFits("-S (--solo)", arg, programName)) return -1;
        // Everything from channel 0 to 63 is muted first and the listed channels are then opened,
        // so the order of the two calls matters. A second -S starts over: "-S 1 -S 2" leaves just
        // channel 2 open.
        ctx.mute(0, 64, 1);
        muteList(ctx, arg, 0);
        break;
    case 'm': o.outputFormat |= outfmt::Mono; break;
    // Clears the same bit that -m sets, so the last of the two on the command line decides.
    case kStereo: o.outputFormat &= ~outfmt::Mono; break;
    case kNoCmd: ctx.flags.noCommands = true; break;
    case kNoFilter: o.defaultFlags &= ~flags::ResonantFilter; break;
    case kNoPan: o.defaultFlags &= ~flags::DynamicPan; break;
    case kNoRc: break;   // the configuration file was skipped before parsing
    case 'P': return setNumber(o.panAmplitude, kPanRule, arg, programName);
    case kProbeOnly:
        ctx.flags.probeOnly = true;
        // Applied at this point in the sequence and not at the end, so a -v after --probe-only
        // raises the verbosity to 1 again, while one before it is lost.
        o.verbosity = 0;
        break;
    case 'q': o.verbosity = 0; break;
    case 'v': ++o.verbosity; break;
    case 'R': ctx.flags.random = true; break;
    case 'r': o.defaultFlags |= flags::ReverseStereo; break;
    case 's': return setNumber(o.startOrder, kStartRule, arg, programName);
    case 'T': return setNumber(o.tempo, kTempoRule, arg, programName);
    case 't': return setNumber(o.timeLimit, kTimeRule, arg, programName);
    case 'u': o.outputFormat |= outfmt::Unsigned; break;
    case 'V':
        result.output = versionLine();
        return 0;
    default: return -1;   // unknown option or missing argument: getopt said why
    }
    return std::nullopt;
}

}  // namespace

bool addDriverParam(Options& options, std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    // The limit is tested before the append, so a refused parameter leaves the list unchanged and
    // the caller can still report it.
    if (options.driverParams.size() >= Options::kMaxDriverParams) return false;
    options.driverParams.emplace_back(text);
    return true;
}

ParseResult parseOptions(int argc, char** argv, OptionContext& ctx) {
    ParseResult result;
    // 0 makes getopt start afresh (and look at POSIXLY_CORRECT again).
    optind = 0;
    // Lets getopt print its own message for an unknown option or a missing value. The default case
    // of applyOption relies on that and returns -1 without a word.
    opterr = 1;
    for (;;) {
        const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (code == -1) break;
        if (auto status = applyOption(code, optarg, ctx, result, argv[0])) {
            result.exitStatus = status;
            // This early return skips the steps after the loop: the frequency is not clamped and
            // flags does not receive defaultFlags. A caller has to look at exitStatus before using
            // the options.
            result.firstModule = optind;
            return result;
        }
    }
    result.firstModule = optind;
    Options& o = ctx.options;
    // A value given with -f has already passed this range. The clamp covers a frequency that was
    // in the record before parsing began.
    o.frequency = std::clamp(o.frequency, 1000, 48000);
    o.flags = o.defaultFlags;
    // --info reports whatever the verbosity says elsewhere.
    if (ctx.flags.info) o.verbosity = std::max(o.verbosity, 1);
    return result;
}

}  // namespace trv
