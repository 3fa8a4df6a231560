/*
 * Checks the help text as one long string against a literal copy, and separately the word wrapping
 * of lists. The fixture fills a format registry and a driver layer, helpText turns them and the
 * current Options into text, and expectedHelp supplies the same text with pan amplitude, rate and
 * interpolation state put in. Since the comparison is exact, a change of wording, spacing or order
 * in the program's help has to be repeated here.
 */
#include "front/help_text.h"

#include <gtest/gtest.h>

#include "front/register_formats.h"
#include "load/registry.h"
#include "mixer/driver_layer.h"
#include "model/flags.h"
#include "support/test_names.h"

namespace trv {
namespace {

// The two drivers as the help text lists them, with the sound-card
// driver's parameter lines.
void addDrivers(DriverLayer& layer) {
    // The layer takes ownership of each descriptor, so the pointers must not be used after the
    // move. The order of registration is the order expected in the driver list, file before dart.
    auto file = std::make_unique<DriverDescriptor>();
    file->name = "file";
    file->description = "file";
    // Registered without help lines, this driver gets no options section of its own in the
    // expected text; dart does.
    layer.registerDriver(std::move(file));
    auto dart = std::make_unique<DriverDescriptor>();
    dart->name = "dart";
    dart->description = "Direct Audio Realtime";
    // Entries come in pairs, a parameter and then its description. Each pair becomes one line with
    // -D in front of the parameter, padded so that descriptions line up: those of sharing={Y,N}
    // and device=val both start after 26 characters.
    dart->help = {"sharing={Y,N}", "Device Sharing    (default is N)", "device=val",
                  "Sound card number (default is 0, the system default)", "buffer=val", "Audio buffer size (default is 16)"};
    layer.registerDriver(std::move(dart));
}

// Only these three values vary between calls. The interpolation state is printed as the word
// given, so callers choose between enabled and disabled themselves.
std::string expectedHelp(int pan, int rate, const char* interpolation) {
    // snprintf cuts the text at 4095 characters instead of writing past the end. If the option
    // summary grows beyond that, the array must grow with it, or the expected text loses its tail
    // and the comparison fails.
    char summary[4096];
    // The text is a format string, so a literal percent sign has to be doubled: with pan 80, %d%%
    // comes out as 80%.
    std::snprintf(summary, sizeof summary,
                  "\n"
                  "Player control options:\n"
                  "   -D parameter[=val]     Pass configuration parameter to the output driver\n"
                  "   -d --driver name       Force output to the specified device\n"
                  "   --fix-sample-loops     Use sample loop start /2 in MOD/UNIC/NP3\n"
                  "   --offset-bug-emulation Emulate Protracker 2.x bug in effect 9\n"
                  "   -l --loop              Enable module looping\n"
                  "   -M --mute ch-list      Mute the specified channels\n"
                  "   --nocmd                Disable interactive commands\n"
                  "   --norc                 Don't read $HOME/.trvrc, $HOME/.trv/trv.conf or ./trv.conf\n"
                  "   -R --random            Random order playing\n"
                  "   -S --solo ch-list      Set channels to solo mode\n"
                  "   -s --start num         Start from the specified order\n"
                  "   -T --tempo num         Initial tempo (default 6)\n"
                  "   -t --time num          Maximum playing time in seconds\n"
                  "\n"
                  "Player sound options:\n"
                  "   -8 --8bit              Convert 16 bit samples to 8 bit\n"
                  "   --chorus num           Chorus depth (if supported)\n"
                  "   --crunch num           Sample crunch (if supported)\n"
                  "   -m --mono              Mono output\n"
                  "   --nofilter             Disable IT filter\n"
                  "   --nopan                Disable dynamic panning\n"
                  "   -P --pan pan           Percentual pan amplitude (default %d%%)\n"
                  "   -r --reverse           Reverse left/right stereo channels\n"
                  "   --reverb num           Reverb depth (if supported)\n"
                  "   --stereo               Stereo output\n"
                  "\n"
                  "Software mixer options:\n"
                  "   -B --big-endian        Use big-endian 16 bit samples\n"
                  "   -b --bits {8|16}       Software mixer resolution (8 or 16 bits)\n"
                  "   -c --stdout            Mix the module to stdout\n"
                  "   -f --frequency rate    Sampling rate in hertz (default %d Hz)\n"
                  "   -i --interpolate       Enable/disable interpolation (default %s)\n"
                  "   --little-endian        Use little-endian 16 bit samples\n"
                  "   -o --output-file name  Mix the module to file ('-' for stdout)\n"
                  "   -u --unsigned          Set the mixer to use unsigned samples\n"
                  "\n"
                  "Information options:\n"
                  "   -h --help              Print a summary of the command line options\n"
                  "   --load-only            Load module and exit\n"
                  "   --probe-only           Probe audio device and exit\n"
                  "   -q --quiet             Quiet mode (verbosity level = 0)\n"
                  "   -V --version           Print version information\n"
                  "   -v --verbose           Verbose mode (incremental)\n"
                  "\n"
                  "Song options:\n"
                  "   -g --gain dB           Master gain, -24 to 24 dB (default 0; keys + and -)\n"
                  "   --info                 Print the module report and its songs, play nothing\n"
                  "   --repeat num           Play each song num more times (-1 forever)\n"
                  "   --seek sec             Start the first module at this time (or min:sec)\n"
                  "   --subsong num          Play song num of each module (0 is the main song)\n"
                  "\n"
                  "Exit status: 0 when a module was played (or loaded, with --load-only),\n"
                  "1 when none of the named modules could be loaded or the output could not be\n"
                  "written, 254 when interrupted, 255 for a usage error.\n",
                  pan, rate, interpolation);
    // The leading std::string makes the joins string concatenation, as bare literals cannot be
    // added. Version, date and build text come from the TRV_ names, but the format list, its count
    // and the driver lines are literal and must follow what is registered. The blank after "(Aley
    // Keptr)" belongs to the expected text: a wrap before the count leaves it there.
    return std::string("Tarvelo ") + TRV_VERSION_TEXT + " " + TRV_BUILD_DATE_TEXT + "\n" + TRV_BUILD_TEXT + "\n" +
           "Usage: trv [options] [modules]\n"
           "\n"
           "Supported module formats:\n"
           "   XM (Fast Tracker II), MOD (Noise/Fast/Protracker), MOD (Startrekker/Audio\n"
           "   Sculpture), M15 (Soundtracker), IT (Impulse Tracker), S3M (Scream Tracker\n"
           "   3), STM (Scream Tracker 2), STX (STMIK 0.2), MTM (Multitracker), MTN\n"
           "   (Soundtracker 2.6/Ice Tracker), IMF (Imago Orpheus), PTM (Protracker 3.6\n"
           "   IFF), MDL (Digitrakker), ULT (Ultra Tracker), MMD (OctaMED), PTM (Poly\n"
           "   Tracker), DIGI (DIGI Booster), EMOD (Quadra Composer), OKT (Oktalyzer),\n"
           "   SFX (SoundFX 1.3), FAR (Farandole Composer), STIM (Slamtilt), FC-M (FC-M\n"
           "   Packer), KSM (Kefrens Sound Machine), WN (Wanton Packer), PM (Power Music),\n"
           "   KRIS (ChipTracker), UNIC (Unic Tracker), P60A (The Player 6.0a), PRU1\n"
           "   (ProRunner 1.0), PRU2 (ProRunner 2.0), PM01 (Promizer 0.1), PM10 (Promizer\n"
           "   1.0c), PM18 (Promizer 1.8a), PM20 (Promizer 2.0), PM40 (Promizer 4.0),\n"
           "   AC1D (AC1D Packer), PP10 (Pha Packer), XANN (XANN Packer), ZEN (Zen\n"
           "   Packer), NP (NoisePacker), DI (Digital Illusions), MP (Module Protector),\n"
           "   669 (Composer 669), FNK (Funktracker), CRB (Heatseeker), ALM (Aley Keptr) \n"
           "   [47 known formats]\n"
           "\n"
           "Available drivers (statically linked):\n"
           "   file (file), dart (Direct Audio Realtime)\n"
           "\n"
           "Direct Audio Realtime options:\n"
           "   -Dsharing={Y,N}        Device Sharing    (default is N)\n"
           "   -Ddevice=val           Sound card number (default is 0, the system default)\n"
           "   -Dbuffer=val           Audio buffer size (default is 16)\n" +
           summary;
}

class HelpText : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts from its own freshly
    // filled registry and driver layer.
    HelpText() {
        registerFormats(formats);
        addDrivers(drivers);
    }
    FormatRegistry formats;
    DriverLayer drivers;
};

TEST_F(HelpText, WholeTextAtDefaults) {
    EXPECT_EQ(helpText("trv", Options{}, formats, drivers), expectedHelp(80, 44100, "disabled"));
}

TEST_F(HelpText, ShowsTheSettingsAsTheyStand) {
    Options o;
    o.frequency = 22050;
    // The state shown is taken from defaultFlags, so setting the bit here is enough to turn
    // disabled into enabled.
    o.defaultFlags |= flags::Interpolate;
    o.panAmplitude = 35;
    EXPECT_EQ(helpText("trv", o, formats, drivers), expectedHelp(35, 22050, "enabled"));
}

struct WrapCase {
    std::vector<std::string> items;
    std::string count;
    std::string expected;
};
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << test::quotedWords(c.items) << " / " << test::quotedText(c.count);
}

class WrappedList : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrappedList, Layout) {
    EXPECT_EQ(wrappedList(GetParam().items, GetParam().count), GetParam().expected);
}

// The names give the lengths. In the line arithmetic below, a word followed by another counts one
// more for its comma, which makes 31, 41 and 75.
const std::string k30(30, 'a');
const std::string k40(40, 'b');
const std::string k74(74, 'c');

// Output starts with three blanks even for an empty list, and so does each continuation line. At a
// break between words the comma stays behind and the blank after it is dropped. On one line the
// count is set off by two blanks; when it wraps, one of them stays: 3 + 31 + 1 + 40 + 1 = 76
// characters stand before [2 known] moves down.
INSTANTIATE_TEST_SUITE_P(
    Table, WrappedList,
    ::testing::Values(WrapCase{{}, "", "   "},
                      WrapCase{{"one"}, "[1 known formats]", "   one  [1 known formats]"},
                      // 3 + 31 + 1 + 41 = 76 fits; the next word does not.
                      WrapCase{{k30, k40, "x"}, "", "   " + k30 + ", " + k40 + ",\n   x"},
                      // A word that fills the line exactly (3 + 75 = 78) still fits.
                      WrapCase{{k74, "y"}, "", "   " + k74 + ",\n   y"},
                      // The blank before the count stays at the end of the line.
                      WrapCase{{k30, k40}, "[2 known]", "   " + k30 + ", " + k40 + " \n   [2 known]"}));

}  // namespace
}  // namespace trv
