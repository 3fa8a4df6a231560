/*
 * Runs configuration text through the stages that turn it into Options: cutting a stream into
 * lines, splitting a line into key and value, applying settings, and applying per-module sections
 * whose checksum and size match. Most tests feed a string stream and compare the resulting fields,
 * often against a default Options; warnings are checked by capturing stderr. The last fixture
 * works on real files, so it moves the process into a temporary directory and has to move it back
 * afterwards.
 */
#include "front/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "model/flags.h"
#include "player/envelope.h"
#include "support/run_program.h"
#include "support/test_names.h"

namespace trv {
namespace {

Options configured(const std::string& text, Options o = {}) {
    std::istringstream in(text);
    applyConfig(o, in);
    return o;
}

TEST(ConfigLines, LongLinesLoseTheirTwoHundredFiftySixthCharacter) {
    // The reader takes at most 255 characters at a time. Here the a's fill the first result, the X
    // is consumed and dropped, and YZ comes back as a line of its own. The last line needs no
    // newline to be returned; only the call after it reports the end.
    std::istringstream in(std::string(255, 'a') + "XYZ\nlast");
    std::string line;
    ASSERT_TRUE(readConfigLine(in, line));
    EXPECT_EQ(line, std::string(255, 'a'));
    ASSERT_TRUE(readConfigLine(in, line));
    EXPECT_EQ(line, "YZ");
    ASSERT_TRUE(readConfigLine(in, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(readConfigLine(in, line));
}

struct SplitCase {
    std::string line;
    // When this is false the test stops before comparing, so key and value are left empty in such
    // rows.
    bool found;
    std::string key;
    std::string value;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << test::quotedText(c.line); }

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, KeyAndValue) {
    const auto& c = GetParam();
    const auto e = splitConfigLine(c.line);
    ASSERT_EQ(e.has_value(), c.found);
    if (!e) return;
    EXPECT_EQ(e->key, c.key);
    EXPECT_EQ(e->value, c.value);
}

// Blanks and tabs vanish even inside words, so "d river" reads as driver. Text from # on is
// dropped, leading equals signs are skipped, and the first one after the key splits the line,
// which leaves b=c as the value of a. A line lacking a key or a value gives no entry.
INSTANTIATE_TEST_SUITE_P(Table, SplitLines,
                         ::testing::Values(SplitCase{"loop = yes   # always", true, "loop", "yes"},
                                           SplitCase{"\t d river\t= da rt", true, "driver", "dart"},
                                           SplitCase{"==mix=50", true, "mix", "50"},
                                           SplitCase{"a=b=c", true, "a", "b=c"},
                                           SplitCase{"loop =", false, "", ""},
                                           SplitCase{"loop", false, "", ""},
                                           SplitCase{"= = =", false, "", ""},
                                           SplitCase{"# loop=yes", false, "", ""},
                                           SplitCase{"", false, "", ""}));

struct ConfigCase {
    std::string text;
    int Options::*field;
    int expected;
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << test::quotedText(c.text); }

class ConfigKeys : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigKeys, SetTheirField) {
    const auto& c = GetParam();
    EXPECT_EQ(configured(c.text).*(c.field), c.expected) << c.text;
}

// The defaultFlags of a fresh Options: 0x1000000, which filter controls, plus 0x80, which pan
// controls. Turning both off therefore leaves 0, while other keys add their bits to this value.
constexpr int kDefault = 0x1000080;
// Rows with two lines show what a repeated key does: a later valid value wins, as with mono, but a
// refused one keeps the earlier setting, so bits=12 after bits=8 leaves 8.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigKeys,
    ::testing::Values(
        ConfigCase{"loop = yes  # comment\n", &Options::defaultFlags, kDefault | flags::LoopModule},
        ConfigCase{"loop=off\n", &Options::defaultFlags, kDefault},
        ConfigCase{"loop=on\nloop=1\n", &Options::defaultFlags, kDefault | flags::LoopModule},
        ConfigCase{"interpolate=TRUE\n8bit=yes\nreverse=On\n", &Options::defaultFlags, kDefault | 0x1 | 0x4 | 0x2},
        ConfigCase{"pan=no\nfilter=no\n", &Options::defaultFlags, 0},
        ConfigCase{"Loop=yes\n", &Options::defaultFlags, kDefault},
        ConfigCase{"mono=no\n", &Options::outputFormat, 0},
        ConfigCase{"mono=no\nmono=yes\n", &Options::outputFormat, outfmt::Mono},
        ConfigCase{"mix=150\n", &Options::panAmplitude, 150},   // not clamped to 0..100 here
        ConfigCase{"crunch=12\n", &Options::crunch, 12},
        ConfigCase{"chorus=0x20\n", &Options::chorus, 0},      // decimal only: not taken
        ConfigCase{"reverb=-4\n", &Options::reverb, -4},
        ConfigCase{"srate=96000\n", &Options::frequency, 48000},   // clamped, and said
        ConfigCase{"srate=48k\n", &Options::frequency, 44100},     // not a number: ignored
        ConfigCase{"time=90\n", &Options::timeLimit, 90},
        ConfigCase{"verbosity=2\n", &Options::verbosity, 2},
        ConfigCase{"bits=8\n", &Options::resolution, 8},
        ConfigCase{"bits=8\nbits=12\n", &Options::resolution, 8}));

// Pan amplitudes far outside 0..100 are kept where they still change the
// sound, and stop where the voice's pan range is reached anyway, before the
// pan arithmetic could overflow.
TEST(Config, PanAmplitudeEndsWhereThePanRangeDoes) {
    // The limit is 12800 because the smallest step away from pan 128 is 1, and 1 * 12800 / 100 is
    // already 128, the edge of the voice range. A larger amplitude cannot move a pan further.
    const struct {
        long long written;
        int amplitude;  // kept in the Options record
    } cases[] = {{150, 150},         {-150, -150},          {12800, 12800},
                 {2147483647, 12800}, {-2147483648, -12800}, {99999999999, 12800}};
    for (const auto& c : cases) {
        const std::string text = "mix=" + std::to_string(c.written) + "\n";
        SCOPED_TRACE(text);
        const Options o = configured(text);
        EXPECT_EQ(o.panAmplitude, c.amplitude);
        // Every pan, all the way to the voice (which clamps to -128..127),
        // sounds as the amplitude written would make it.
        for (int pan = 0; pan <= 255; ++pan) {
            const int v = std::clamp(voicePan(pan, o.panAmplitude, false, false), -128, 127);
            // The product is formed in long long, since written has that type, so even the largest
            // row does not overflow the reference value. Division drops the fraction towards zero:
            // pan 127 at 150 gives -150 / 100 = -1.
            ASSERT_EQ(v, std::clamp<long long>((pan - 128) * c.written / 100, -128, 127)) << pan;
        }
        Options module;
        // The same limit has to hold in a module section; the header repeats the checksum and size
        // passed below so that the section applies.
        std::istringstream in(":11 22\n" + text);
        applyModuleConfig(module, in, "m.conf", 11, 22);
        EXPECT_EQ(module.panAmplitude, c.amplitude);
    }
}

TEST(Config, DriverNameIsCutToThirtyOneCharacters) {
    EXPECT_EQ(configured("driver=" + std::string(40, 'd') + "\n").driver, std::string(31, 'd'));
    EXPECT_EQ(configured("driver = file\n").driver, "file");
}

TEST(Config, DriverKeysBecomeDriverParametersInOrder) {
    // Driver keys are kept as key=value text with blanks and comment removed and their case
    // untouched. Loop with a capital is neither a driver key nor a setting and is left out; loop
    // is a setting and goes to the flags.
    Options o = configured("buffer=32\nLoop=yes\nsharing = Y # shared\nloop=yes\n");
    EXPECT_EQ(o.driverParams, (std::vector<std::string>{"buffer=32", "sharing=Y"}));
}

// Booleans mean what they say, in any case; anything else is refused with
// the file and line and leaves the setting as it was.
struct BooleanCase {
    std::string value;
    std::optional<bool> meaning;   // nothing: refused
};
void PrintTo(const BooleanCase& c, std::ostream* os) { *os << test::quotedText(c.value); }

class BooleanValues : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(BooleanValues, SetClearOrRefuse) {
    const auto& c = GetParam();
    // Each value runs once with the flag clear and once with it set; only together do the runs
    // tell a refused value, which keeps both states, from one that happens to equal the old
    // setting.
    for (const bool before : {false, true}) {
        Options preset;
        preset.defaultFlags = before ? flags::LoopModule : 0;
        testing::internal::CaptureStderr();
        const Options o = [&] {
            std::istringstream in("# settings\nloop = " + c.value + "\n");
            Options out = preset;
            applyConfig(out, in, "/home/u/.trvrc");
            return out;
        }();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ((o.defaultFlags & flags::LoopModule) != 0, c.meaning.value_or(before));
        if (c.meaning) EXPECT_EQ(err, "");
        else EXPECT_NE(err.find("trv: /home/u/.trvrc:2: loop = " + c.value), std::string::npos) << err;
    }
}

// Whole words are matched: y and o are refused as mere beginnings, and yess is refused although
// yes is accepted.
INSTANTIATE_TEST_SUITE_P(Table, BooleanValues,
                         ::testing::Values(BooleanCase{"yes", true}, BooleanCase{"YES", true}, BooleanCase{"on", true},
                                           BooleanCase{"True", true}, BooleanCase{"1", true},
                                           BooleanCase{"no", false}, BooleanCase{"Off", false},
                                           BooleanCase{"false", false}, BooleanCase{"0", false},
                                           BooleanCase{"y", std::nullopt}, BooleanCase{"o", std::nullopt},
                                           BooleanCase{"2", std::nullopt}, BooleanCase{"yess", std::nullopt}));

// Lines the reader cannot take as written are said with file and line
// (whatever the verbosity) and ignored; the lines around them still count.
struct WarnedCase {
    std::string text;
    std::string warning;
};
void PrintTo(const WarnedCase& c, std::ostream* os) { *os << test::quotedText(c.text); }

class WarnedLines : public ::testing::TestWithParam<WarnedCase> {};

TEST_P(WarnedLines, AreSaidAndIgnored) {
    const auto& c = GetParam();
    Options o;
    o.verbosity = 0;
    // The row goes between two good settings: mix=70 shows that earlier lines stand, reverb=9 that
    // reading continues.
    std::istringstream in("mix=70\n" + c.text + "\nreverb=9\n");
    testing::internal::CaptureStderr();
    applyConfig(o, in, "trv.conf");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("trv: trv.conf:2: " + c.warning), std::string::npos) << err;
    EXPECT_EQ(o.panAmplitude, 70);
    EXPECT_EQ(o.reverb, 9);
    EXPECT_EQ(o.frequency, Options{}.frequency);
    EXPECT_EQ(o.outputFormat, Options{}.outputFormat);
    EXPECT_TRUE(o.driverParams.empty());
}

// An unknown key is reported by name alone, a bad value as key and value with the reason after a
// colon.
INSTANTIATE_TEST_SUITE_P(Table, WarnedLines,
                         ::testing::Values(WarnedCase{"stereo = yes", "unknown key 'stereo'"},
                                           WarnedCase{"frequency=22050", "unknown key 'frequency'"},
                                           WarnedCase{"Loop=yes", "unknown key 'Loop'"},
                                           WarnedCase{"srate = 48k", "srate = 48k: not a whole number"},
                                           WarnedCase{"mono = maybe", "mono = maybe: expected yes, no"},
                                           WarnedCase{"time = -3", "time = -3: a time cannot be negative"},
                                           WarnedCase{"bits = 24", "bits = 24: expected 8 or 16"}));

// The per-module file, fed straight to the section reader.
class ModuleConfig : public ::testing::Test {
protected:
    Options apply(const std::string& text, std::uint32_t checksum, std::uint64_t size, Options o = {}) {
        // Starts flags without the filter bit, 0x1000080 less 0x1000000 being 0x80, so that a
        // filter=yes line makes a visible difference.
        o.flags = o.defaultFlags & ~flags::ResonantFilter;
        std::istringstream in(text);
        applyModuleConfig(o, in, "trv-modules.conf", checksum, size);
        return o;
    }
};

// What the load leaves in the flags before the per-module file is read.
constexpr int kReset = 0x80;

struct SectionCase {
    std::string text;
    int flags;
};
void PrintTo(const SectionCase& c, std::ostream* os) { *os << test::quotedText(c.text); }

// WithParamInterface adds the parameter without a second Test base, which TestWithParam would
// bring in beside the one from ModuleConfig.
class Sections : public ModuleConfig, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(Sections, ApplyOnlyWhenChecksumAndSizeMatch) {
    EXPECT_EQ(apply(GetParam().text, 1219131554u, 3).flags, GetParam().flags) << GetParam().text;
}

// In these rows loop is 0x10 and pan is the 0x80 already present, so loop on with pan off gives
// 0x10 and both off give 0. The header :0 4096 neither ends a matching section nor starts one
// after a section that did not match.
INSTANTIATE_TEST_SUITE_P(
    Table, Sections,
    ::testing::Values(SectionCase{"fixloop=yes\n", kReset},   // outside any section
                      SectionCase{":1219131554 3\nfixloop=yes\n", kReset | 0x400000},
                      SectionCase{":0x48AA78A2 03\nfx9bug = yes\n", kReset | 0x40000},   // hex and octal
                      SectionCase{":1219131554 4\nfixloop=yes\n", kReset},               // other size
                      SectionCase{":1219131555 3\nfixloop=yes\n", kReset},               // other checksum
                      SectionCase{":1219131554 3 # mine\n loop = y es\npan=no\n", 0x10},
                      SectionCase{":1219131554 3\nloop=off\npan=0\n", 0},
                      // A header with a zero number is no header: the body goes on.
                      SectionCase{":1219131554 3\n:0 4096\nloop=yes\n", kReset | 0x10},
                      SectionCase{":1 2\n:0 4096\nloop=yes\n", kReset},
                      SectionCase{":1219131554\nloop=yes\n", kReset},
                      // A later section that does not match ends the matching one.
                      SectionCase{":1219131554 3\nloop=yes\n:5 5\nreverse=yes\n", kReset | 0x10},
                      SectionCase{":1219131554 3\nLoop=yes\nsrate=8000\n", kReset}));

TEST_F(ModuleConfig, SharedKeysChangeOptionsThatOutliveTheModule) {
    const Options o = apply(":7 9\nmono=no\nmix=120\ncrunch=3\nchorus=4\nreverb=5\n8bit=yes\nfilter=yes\n", 7, 9);
    EXPECT_EQ(o.outputFormat, 0);
    EXPECT_EQ(o.panAmplitude, 120);
    EXPECT_EQ(o.crunch, 3);
    EXPECT_EQ(o.chorus, 4);
    EXPECT_EQ(o.reverb, 5);
    EXPECT_EQ(o.flags, kReset | 0x4 | 0x1000000);
    // The section's flag keys change flags only; the defaults keep their value, so these bits do
    // not carry over through them.
    EXPECT_EQ(o.defaultFlags, 0x1000080);
}

// The files themselves, in a temporary HOME and working directory.
class ConfigFiles : public ::testing::Test {
protected:
    // The old directory is stored in the initializer list, before the body changes it. The working
    // directory belongs to the whole process, so the destructor restores it, and does so before
    // the work member is destroyed.
    ConfigFiles() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(work.path()); }
    ~ConfigFiles() override { std::filesystem::current_path(previous_); }
    std::string homeText() const { return home.path().string(); }

    test::TempDir home;
    test::TempDir work;

private:
    std::filesystem::path previous_;
};

TEST_F(ConfigFiles, FirstFileThatOpensIsTheOnlyOneRead) {
    // Files are added from the lowest priority to the highest, ./trv.conf, then .trv/trv.conf,
    // then .trvrc, and each new one must take over from those before it.
    Options o;
    EXPECT_EQ(readConfig(o, homeText().c_str()), -1);
    test::writeText(work, "trv.conf", "time=3\n");
    EXPECT_EQ(readConfig(o, homeText().c_str()), 0);
    EXPECT_EQ(o.timeLimit, 3);
    test::writeText(home, ".trv/trv.conf", "time=2\n");
    readConfig(o, homeText().c_str());
    EXPECT_EQ(o.timeLimit, 2);
    test::writeText(home, ".trvrc", "verbosity=1\n");
    // A fresh record is needed because o still holds 2 from the previous read; a timeLimit of 0
    // proves the other two files were not applied.
    Options fresh;
    readConfig(fresh, homeText().c_str());
    EXPECT_EQ(fresh.verbosity, 1);
    EXPECT_EQ(fresh.timeLimit, 0);
    // Without HOME only the working directory counts.
    Options noHome;
    readConfig(noHome, nullptr);
    EXPECT_EQ(noHome.timeLimit, 3);
}

// A directory where a file is looked for is passed over, not read as an
// empty file that hides the candidates after it.
TEST_F(ConfigFiles, DirectoriesAreNotConfigurationFiles) {
    std::filesystem::create_directories(home / ".trvrc");
    test::writeText(home, ".trv/trv.conf", "time=2\n");
    Options o;
    EXPECT_EQ(readConfig(o, homeText().c_str()), 0);
    EXPECT_EQ(o.timeLimit, 2);
    std::filesystem::create_directories(home / ".trv/trv.conf.d");
    // The file must go first, since a directory cannot be created where a regular file stands.
    std::filesystem::remove(home / ".trv/trv.conf");
    std::filesystem::create_directories(home / ".trv/trv.conf");
    Options none;
    EXPECT_EQ(readConfig(none, homeText().c_str()), -1);

    std::filesystem::create_directories(work / "trv-modules.conf");
    test::writeText(home, ".trv/modules.conf", ":11 22\nloop=yes\n");
    Options m;
    m.flags = 0;
    readModuleConfig(m, 11, 22, homeText().c_str());
    EXPECT_EQ(m.flags, flags::LoopModule);
}

TEST_F(ConfigFiles, TheHomeModuleFileIsAppliedLast) {
    // Unlike the general settings, both module files are applied. loop=yes is undone by the later
    // loop=no and mix ends at 20, while reverse, named only in the first file, survives.
    test::writeText(work, "trv-modules.conf", ":11 22\nloop=yes\nreverse=yes\nmix=10\n");
    test::writeText(home, ".trv/modules.conf", ":11 22\nloop=no\nmix=20\n");
    Options o;
    o.flags = 0;
    readModuleConfig(o, 11, 22, homeText().c_str());
    EXPECT_EQ(o.flags, flags::ReverseStereo);
    EXPECT_EQ(o.panAmplitude, 20);
    Options other;
    other.flags = 0;
    readModuleConfig(other, 11, 23, homeText().c_str());
    EXPECT_EQ(other.flags, 0);
}

TEST_F(ConfigFiles, MatchIsReportedAtHighVerbosity) {
    test::writeText(work, "trv-modules.conf", ":11 22\nloop=yes\n");
    Options o;
    o.verbosity = 3;
    ::testing::internal::CaptureStderr();
    readModuleConfig(o, 11, 22, homeText().c_str());
    // Comparing the whole text also shows that the absent home module file causes no message.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Matching CRC in trv-modules.conf (11)\n");
}

}  // namespace
}  // namespace trv
