/*
 * Runs parseOptions on made-up command lines and checks the Options record, the flags, the mute
 * table and the result it leaves behind. The tests go in through parse(), which builds argv,
 * supplies the mute and help callbacks and returns a Parsed holding copies that outlive the call.
 * Tables of cases cover numbers read, flag bits set, runs that end, values refused and channels
 * muted. The single tests between them cover what a table row cannot show well, such as configured
 * presets, the order of options and the environment. A filled exitStatus means the run ends there,
 * so the tables for accepted options first assert that it is empty.
 */
#include "front/options_parse.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/flags.h"
#include "support/test_names.h"

namespace trv {
namespace {

// Parses a command line against a fresh Options record and a 64-channel
// mute table kept here.
struct Parsed {
    Options options;
    FrontFlags flags;
    // The braces zero the table, so every channel starts out audible and a nonzero entry after
    // parsing comes from the mute callback.
    std::array<int, 64> muted{};
    ParseResult result;
    std::vector<std::string> argvAfter;   // argv after parsing (names moved to the end)

    // Scans upwards from channel 0, so the result is ascending whatever order the command line
    // named the channels in. Expected lists in the cases must be written in that order too.
    std::vector<int> mutedChannels() const {
        std::vector<int> out;
        for (int ch = 0; ch < 64; ++ch)
            if (muted[static_cast<std::size_t>(ch)]) out.push_back(ch);
        return out;
    }
    // Relies on the parser having moved names behind the options: everything from firstModule to
    // the end counts as a name. firstModule indexes argv with the program name at 0, which is why
    // argvAfter keeps that entry.
    std::vector<std::string> modules() const {
        return {argvAfter.begin() + result.firstModule, argvAfter.end()};
    }
};

// The preset stands for settings made before the command line is read, such as those of a
// configuration. Passing none gives the defaults of a fresh Options.
Parsed parse(std::vector<std::string> args, Options preset = {}) {
    Parsed p;
    p.options = std::move(preset);
    args.insert(args.begin(), "trv");
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must not grow or be reassigned from
    // here until argvAfter has been filled. The program name is inserted before this loop for the
    // same reason.
    for (auto& a : args) argv.push_back(a.data());
    // The terminating null that argv has in a real main(). It is not counted in the argc passed
    // below, which comes from args.size().
    argv.push_back(nullptr);
    OptionContext ctx{p.options, p.flags,
                      [&p](int first, int count, int value) {
                          // The range is cut at 64 to keep a wrong count from writing past the
                          // table.
                          for (int ch = first; ch < first + count && ch < 64; ++ch) {
                              int& m = p.muted[static_cast<std::size_t>(ch)];
                              // A negative value toggles the channel, and any other value is
                              // stored as it is. With -1, a muted channel opens and an open one is
                              // muted.
                              m = value < 0 ? !m : value;
                          }
                      },
                      [&p] { return "help at " + std::to_string(p.options.frequency) + "\n"; }};
    // Both callbacks refer to the local p and are used during this call. The help text reads the
    // frequency when it is asked for, so it shows what the options before it have set.
    p.result = parseOptions(static_cast<int>(args.size()), argv.data(), ctx);
    // Copies the strings in their order after parsing, because args, which owns the characters, is
    // gone once the function returns.
    for (int i = 0; i < static_cast<int>(args.size()); ++i) p.argvAfter.emplace_back(argv[static_cast<std::size_t>(i)]);
    return p;
}

// The pointer to member lets one table check different int fields of Options: each row names the
// field its option must change.
struct NumberCase {
    std::vector<std::string> args;
    int Options::*field;
    int expected;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << test::quotedWords(c.args); }

class NumberOptions : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberOptions, ReadAndClamped) {
    const auto& c = GetParam();
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.result.exitStatus);
    EXPECT_EQ(p.options.*(c.field), c.expected);
}

// The rows cover separate, attached and long spellings, a shortened long name, and both ends of
// the frequency range. A leading 0x or 0 selects the base for -s and -t, so 0x10 gives 16 and 010
// gives 8. The verbosity rows depend on order: -q and --probe-only put the level back to 0 and a
// later -v counts up from there, so \"-q -v\" ends at 1 but \"-vv -q\" at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberOptions,
    ::testing::Values(
        NumberCase{{"-f", "22050"}, &Options::frequency, 22050},
        NumberCase{{"-f22050"}, &Options::frequency, 22050},
        NumberCase{{"--frequency=22050"}, &Options::frequency, 22050},
        NumberCase{{"--freq", "11025"}, &Options::frequency, 11025},
        NumberCase{{"-b", "8"}, &Options::resolution, 8},
        NumberCase{{"--pan=55"}, &Options::panAmplitude, 55},
        NumberCase{{"-P", "0"}, &Options::panAmplitude, 0},
        NumberCase{{"-f", "1000"}, &Options::frequency, 1000},
        NumberCase{{"-f", "48000"}, &Options::frequency, 48000},
        NumberCase{{"-s", "255"}, &Options::startOrder, 255},
        NumberCase{{"--crunch", "7"}, &Options::crunch, 7},
        NumberCase{{"-s", "0x10"}, &Options::startOrder, 16},
        NumberCase{{"-t", "010"}, &Options::timeLimit, 8},
        NumberCase{{"-T", "12"}, &Options::tempo, 12},
        NumberCase{{"--reverb=3"}, &Options::reverb, 3},
        NumberCase{{"--chorus", "0X20"}, &Options::chorus, 32},
        NumberCase{{"-q", "-v"}, &Options::verbosity, 1},
        NumberCase{{"-v", "-v", "-v"}, &Options::verbosity, 3},
        NumberCase{{"-vv", "-q"}, &Options::verbosity, 0},
        NumberCase{{"--probe-only", "-v"}, &Options::verbosity, 1},
        NumberCase{{"-v", "--probe-only"}, &Options::verbosity, 0}));

struct FlagCase {
    std::vector<std::string> args;
    int defaultFlags;
    int outputFormat;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << test::quotedWords(c.args); }

class FlagOptions : public ::testing::TestWithParam<FlagCase> {};

// Parsing must leave options.flags equal to the finished defaultFlags, so both fields are compared
// with the same expected value.
TEST_P(FlagOptions, SetBitsAndCopyThemToFlags) {
    const auto& c = GetParam();
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.result.exitStatus);
    EXPECT_EQ(p.options.defaultFlags, c.defaultFlags);
    EXPECT_EQ(p.options.flags, c.defaultFlags);
    EXPECT_EQ(p.options.outputFormat, c.outputFormat);
}

// The defaultFlags of a command line without options. It has two bits set, and --nofilter and
// --nopan together clear both, which is why that row below expects 0.
constexpr int kDefault = 0x1000080;
// A second -i takes back the first, while --little-endian clears the bit that --big-endian set.
// Bundled letters must give the same bits as separate ones, in any order, as \"-lr8\" and \"-8 -l
// -r\" show. In the output format -m puts back the Mono bit that --stereo removed, and the
// unsigned bit is independent of it.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagOptions,
    ::testing::Values(FlagCase{{}, kDefault, outfmt::Mono},
                      FlagCase{{"-i"}, kDefault | flags::Interpolate, outfmt::Mono},
                      FlagCase{{"-i", "-i"}, kDefault, outfmt::Mono},
                      FlagCase{{"-8", "-l", "-r"}, kDefault | 0x4 | 0x10 | 0x2, outfmt::Mono},
                      FlagCase{{"-lr8"}, kDefault | 0x4 | 0x10 | 0x2, outfmt::Mono},
                      FlagCase{{"-B"}, kDefault | 0x8, outfmt::Mono},
                      FlagCase{{"--big-endian", "--little-endian"}, kDefault, outfmt::Mono},
                      FlagCase{{"--nofilter", "--nopan"}, 0, outfmt::Mono},
                      FlagCase{{"--fix-sample-loops", "--offset-bug-emulation"}, kDefault | 0x400000 | 0x40000,
                               outfmt::Mono},
                      FlagCase{{"--stereo"}, kDefault, 0},
                      FlagCase{{"--stereo", "-m", "-u"}, kDefault, outfmt::Mono | outfmt::Unsigned},
                      FlagCase{{"--stereo", "--unsigned"}, kDefault, outfmt::Unsigned}));

// The toggle works on the bit as configured, not on a fixed default: with interpolation already
// on, one -i turns it off and two leave it on.
TEST(Options, InterpolationToggleStartsFromTheConfiguredSetting) {
    Options configured;
    configured.defaultFlags |= flags::Interpolate;
    EXPECT_EQ(parse({"-i"}, configured).options.defaultFlags & flags::Interpolate, 0);
    EXPECT_NE(parse({"-i", "-i"}, configured).options.defaultFlags & flags::Interpolate, 0);
}

// A configured rate of 96000 is lowered to 48000 without ending the run, whereas the same number
// given with --frequency is refused, as the RefusedValues table shows.
TEST(Options, ConfiguredRateIsClampedToo) {
    Options configured;
    configured.frequency = 96000;
    EXPECT_EQ(parse({}, configured).options.frequency, 48000);
}

// Both options write the same field, -c by storing \"-\" in it, so whichever comes last decides.
TEST(Options, LaterOutputOptionWins) {
    EXPECT_EQ(parse({"-c", "-o", "out.raw"}).options.outputFile, "out.raw");
    EXPECT_EQ(parse({"-o", "out.raw", "-c"}).options.outputFile, "-");
    EXPECT_EQ(parse({"--output-file=x"}).options.outputFile, "x");
}

// Leading blanks of a -D value are dropped, so \"  buffer=32\" is kept as \"buffer=32\". The
// separator may be = or :, and is stored as it was written.
TEST(Options, TextOptions) {
    const Parsed p = parse({"-d", "dart", "-D", "  buffer=32", "-Dsharing:Y", "--load-only", "--nocmd", "-R", "--norc"});
    EXPECT_EQ(p.options.driver, "dart");
    EXPECT_EQ(p.options.driverParams, (std::vector<std::string>{"buffer=32", "sharing:Y"}));
    EXPECT_TRUE(p.flags.loadOnly);
    EXPECT_TRUE(p.flags.noCommands);
    EXPECT_TRUE(p.flags.random);
    EXPECT_FALSE(p.flags.probeOnly);
}

// The limit of 64 counts the configured entry, which keeps its place at the front and leaves room
// for 63 of the 70 given here. The last one kept has i = 62, and 62 % 32 is 30.
TEST(Options, DriverParametersAfterConfiguredOnesUpToSixtyFour) {
    Options configured;
    configured.driverParams = {"from=config"};
    std::vector<std::string> args;
    for (int i = 0; i < 70; ++i) {
        args.push_back("-D");
        args.push_back("device=" + std::to_string(i % 32));
    }
    const Parsed p = parse(args, configured);
    ASSERT_EQ(p.options.driverParams.size(), 64u);
    EXPECT_EQ(p.options.driverParams.front(), "from=config");
    EXPECT_EQ(p.options.driverParams.back(), "device=30");   // the 63rd given
}

struct EndingCase {
    std::vector<std::string> args;
    int status;
    std::string output;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << test::quotedWords(c.args); }

class EndingOptions : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingOptions, EndTheRun) {
    const auto& c = GetParam();
    const Parsed p = parse(c.args);
    // Tests that a status is present, not that it is nonzero: help and version end the run with
    // status 0 and must pass here.
    ASSERT_TRUE(p.result.exitStatus);
    EXPECT_EQ(*p.result.exitStatus, c.status);
    EXPECT_EQ(p.result.output, c.output);
}

// The first option that ends the run decides, so --version before -h prints the version alone. A
// shortened long name must fit one option: --he is enough for help, while --rev fits two and is an
// error. Errors return -1 with an empty output, as their message goes to stderr.
INSTANTIATE_TEST_SUITE_P(
    Table, EndingOptions,
    ::testing::Values(EndingCase{{"-h"}, 0, "help at 44100\n"},
                      EndingCase{{"-f", "22050", "-h"}, 0, "help at 22050\n"},
                      EndingCase{{"--he"}, 0, "help at 44100\n"},
                      EndingCase{{"-V"}, 0, std::string("Tarvelo ") + TRV_VERSION_TEXT + "\n"},
                      EndingCase{{"--version", "-h"}, 0, std::string("Tarvelo ") + TRV_VERSION_TEXT + "\n"},
                      EndingCase{{"--rev"}, -1, ""},           // reverb or reverse
                      EndingCase{{"--lo"}, -1, ""},            // load-only or loop
                      EndingCase{{"-x"}, -1, ""},
                      EndingCase{{"--modrange"}, -1, ""},
                      EndingCase{{"-L"}, -1, ""},
                      EndingCase{{"song.mod", "-f"}, -1, ""},  // missing argument
                      EndingCase{{"--bits"}, -1, ""}));

// A value that is not a whole number in the option's range ends the run
// as a usage error naming the option and what it takes, rather than
// being read as some other number.
struct RefusedCase {
    std::vector<std::string> args;
    std::string said;   // part of the message
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << test::quotedWords(c.args); }

class RefusedValues : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValues, EndTheRunNamingOptionAndRange) {
    const auto& c = GetParam();
    // Capturing has to start before parsing, and the text is fetched before the first ASSERT,
    // because a failing ASSERT leaves the function and would leave stderr captured.
    testing::internal::CaptureStderr();
    const Parsed p = parse(c.args);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p.result.exitStatus);
    EXPECT_EQ(*p.result.exitStatus, -1);
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
}

// Stops before the quoted value so that rows with different bad values can share it.
constexpr const char* kRate = "-f (--frequency): invalid value";
// The rows cover text, trailing characters, an empty value and numbers just outside a range. 0x40
// would be 64, well within 0 to 100, yet -P refuses it for its notation, unlike -s, which takes
// 0x10. Channel lists and driver parameters must also say which part of the value was wrong.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedValues,
    ::testing::Values(RefusedCase{{"-f", "abc"}, kRate},
                      RefusedCase{{"-f", "0"}, "from 1000 to 48000"},
                      RefusedCase{{"-f", "44.1k"}, kRate},
                      RefusedCase{{"-f", " 32000Hz"}, kRate},
                      RefusedCase{{"-f", "500"}, kRate},
                      RefusedCase{{"--frequency=96000"}, "from 1000 to 48000"},
                      RefusedCase{{"-f", ""}, kRate},
                      RefusedCase{{"-t", "-1"}, "-t (--time): invalid value '-1'"},
                      RefusedCase{{"-t", "abc"}, "-t (--time)"},
                      RefusedCase{{"-t", "08"}, "-t (--time)"},   // octal has no 8
                      RefusedCase{{"-s", "256"}, "-s (--start): invalid value '256': expected a whole number from 0 to 255"},
                      RefusedCase{{"-s", "-1"}, "-s (--start)"},
                      RefusedCase{{"-T", "1e3"}, "-T (--tempo)"},
                      RefusedCase{{"-P", "150"}, "-P (--pan): invalid value '150': expected a whole number from 0 to 100"},
                      RefusedCase{{"-P", "-5"}, "-P (--pan)"},
                      RefusedCase{{"-P", "0x40"}, "-P (--pan)"},
                      RefusedCase{{"-b", "24"}, "-b (--bits): invalid value '24': expected 8 or 16"},
                      RefusedCase{{"-b", "0"}, "expected 8 or 16"},
                      RefusedCase{{"--chorus", "x"}, "--chorus"},
                      RefusedCase{{"--reverb=256"}, "--reverb"},
                      RefusedCase{{"--crunch", "-7"}, "--crunch"},
                      RefusedCase{{"-M", "abc"}, "-M (--mute): invalid channel list 'abc'"},
                      RefusedCase{{"-M", "1-"}, "'1-' is not a channel"},
                      RefusedCase{{"-M", "3-1"}, "ends before it starts"},
                      RefusedCase{{"-M", "70"}, "past 63"},
                      RefusedCase{{"-S", "62-70"}, "-S (--solo)"},
                      RefusedCase{{"-D", "buffer=x"}, "buffer: expected 0"},
                      RefusedCase{{"-D", "buffer=64"}, "from 8 to 32"},
                      RefusedCase{{"-D", "buffer"}, "buffer: needs a value"},
                      RefusedCase{{"-D", "sharing=maybe"}, "sharing: expected Y or N"},
                      RefusedCase{{"-D", "device=-1"}, "device: expected"},
                      RefusedCase{{"-D", "foo=bar"}, "unknown driver parameter"}));

// Options after a name are still read, so -v counts. After \"--\" the -c is a name, which the
// empty outputFile confirms, and the names keep their order.
TEST(Options, NamesAndOptionsMayMix) {
    const Parsed p = parse({"a.mod", "-v", "b.mod", "--", "-c"});
    EXPECT_EQ(p.options.verbosity, 1);
    EXPECT_TRUE(p.options.outputFile.empty());
    EXPECT_EQ(p.modules(), (std::vector<std::string>{"a.mod", "b.mod", "-c"}));
}

TEST(Options, PosixlyCorrectStopsAtTheFirstName) {
    // The variable belongs to the whole process, so it is removed straight after the parse to keep
    // the other tests from seeing it.
    setenv("POSIXLY_CORRECT", "1", 1);
    const Parsed p = parse({"-l", "a.mod", "-v"});
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(p.options.verbosity, 0);
    EXPECT_NE(p.options.defaultFlags & flags::LoopModule, 0);
    EXPECT_EQ(p.modules(), (std::vector<std::string>{"a.mod", "-v"}));
    // Parsing afresh notices the variable is gone.
    EXPECT_EQ(parse({"a.mod", "-v"}).options.verbosity, 1);
}

struct ChannelCase {
    std::vector<std::string> args;
    std::vector<int> muted;
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << test::quotedWords(c.args); }

class ChannelLists : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelLists, MuteAndSolo) {
    const auto& c = GetParam();
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.result.exitStatus);
    EXPECT_EQ(p.mutedChannels(), c.muted);
}

// The complement of a list within the 64 channels, which is what a solo leaves muted. An empty
// list gives all 64.
std::vector<int> allBut(std::vector<int> open) {
    std::vector<int> out;
    for (int ch = 0; ch < 64; ++ch)
        if (std::find(open.begin(), open.end(), ch) == open.end()) out.push_back(ch);
    return out;
}

// An empty item is skipped, and a range without a start begins at 0, so \"-2\" mutes 0 to 2. Mutes
// add up, but each solo starts over: after \"-S 2 -S 5\" channel 2 is muted again. Muting the
// channel that was soloed silences everything, while a solo after a mute opens its channel again.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelLists,
    ::testing::Values(ChannelCase{{"-M", "62-63"}, {62, 63}},
                      ChannelCase{{"-M", "1,,3"}, {1, 3}},
                      ChannelCase{{"-M", "10-12,2-4"}, {2, 3, 4, 10, 11, 12}},
                      ChannelCase{{"-M", "-2"}, {0, 1, 2}},
                      ChannelCase{{"--mute=5", "-M", "7"}, {5, 7}},
                      ChannelCase{{"-S", "2"}, allBut({2})},
                      ChannelCase{{"-S", "2", "-S", "5"}, allBut({5})},
                      ChannelCase{{"-S", "2", "-M", "2"}, allBut({})},
                      ChannelCase{{"-S", "1-3,8"}, allBut({1, 2, 3, 8})},
                      ChannelCase{{"-M", "4", "--solo", "4"}, allBut({4})}));

}  // namespace
}  // namespace trv
