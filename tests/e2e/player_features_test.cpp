// What a user of other module players looks for, run through trv itself:
// the master gain, song time, subsongs, seeking, the repeat count, the
// information run, option values refused, and playlists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_module.h"
#include "support/mod_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 44100 Hz, tempo 125: 882 frames a tick; mono 16-bit.
constexpr std::size_t kTickBytes = 882 * 2;
constexpr std::size_t kRowBytes = 6 * kTickBytes;   // at speed 6

std::vector<int> samples16(const std::string& pcm) {
    std::vector<int> out(pcm.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[2 * i]) |
                                           (static_cast<std::uint8_t>(pcm[2 * i + 1]) << 8));
    return out;
}

// (ModFixture::sample counts instruments from 0: sample(0, ...) is instrument 1.)
// A sample of `bytes` bytes: a square wave of the given height, no loop.
std::vector<std::uint8_t> square(std::size_t bytes, int height) {
    std::vector<std::uint8_t> s(bytes);
    for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<std::uint8_t>((i / 8) % 2 ? height : -height);
    return s;
}

// Two songs in one file. Order 0 (pattern 0) jumps back to itself: the main
// song, 64 rows. Orders 1 and 2 (patterns 1 and 2) are never reached from
// it: the second song, 64 rows at speed 6 and 64 at speed 3, then B01 back
// to its own start.
Bytes twoSongs() {
    ModFixture m;
    m.title = "two songs";
    m.songLength = 3;
    m.orders = {0, 1, 2};
    m.sample(0, square(2000, 60));
    m.set(0, 0, 0, {428, 1, 0, 0});
    m.set(0, 63, 0, {0, 0, 0xB, 0});
    m.set(1, 0, 1, {214, 1, 0, 0});
    m.set(2, 0, 0, {0, 0, 0xF, 3});
    m.set(2, 63, 0, {0, 0, 0xB, 1});
    return m.build();
}

// Four patterns of 64 rows; every channel starts a new note every 16 rows,
// each a short sample that has ended long before the next: whatever played
// before such a row has no part in what follows it.
Bytes notesEverySixteenRows() {
    ModFixture m;
    m.title = "sixteen";
    m.songLength = 4;
    m.orders = {0, 1, 2, 3};
    m.sample(0, square(1200, 50));
    m.sample(1, square(800, 90));
    const int periods[] = {428, 381, 339, 320};
    for (int p = 0; p < 4; ++p)
        for (int row = 0; row < 64; row += 16)
            for (int ch = 0; ch < 4; ++ch)
                m.set(p, row, ch, {periods[(p + row / 16 + ch) % 4], 1 + (ch + row / 16) % 2, 0, 0});
    return m.build();
}

// Four channels of full-height squares at full volume, all in phase.
Bytes loudModule() {
    ModFixture m;
    m.title = "loud";
    m.sample(0, square(4000, 127));
    m.instruments[0].loopStartWords = 0;
    m.instruments[0].loopLengthWords = 2000;
    for (int ch = 0; ch < 4; ++ch) m.set(0, 0, ch, {428, 1, 0, 0});
    return m.build();
}

class PlayerFeatures : public ::testing::Test {
protected:
    PlayerFeatures() {
        setup.workDir = dir.path().string();
        setup.env["HOME"] = dir.path().string();
    }
    RunResult trv(std::vector<std::string> args) {
        args.insert(args.begin(), "--norc");
        return runTrv(args, setup);
    }
    // The PCM of a run to standard output.
    std::string render(std::vector<std::string> args) {
        args.insert(args.begin(), "-c");
        const RunResult r = trv(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    TempDir dir;
    RunSetup setup;
};

TEST_F(PlayerFeatures, GainScalesThePcmByItsDecibels) {
    const std::string demo = dir.write("demo.mod", composeDemoModule());
    const std::vector<int> plain = samples16(render({demo}));
    ASSERT_GT(plain.size(), 44100u);
    for (const int db : {-12, -6, 6}) {
        SCOPED_TRACE(db);
        const std::vector<int> gained = samples16(render({"-g", std::to_string(db), demo}));
        ASSERT_EQ(gained.size(), plain.size());
        const double ratio = std::pow(10.0, db / 20.0);
        double sumPlain = 0, sumGained = 0;
        std::size_t clipped = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (std::abs(plain[i] * ratio) > 32767) {
                // Beyond the 16-bit range: held at its end.
                ASSERT_EQ(gained[i], plain[i] > 0 ? 32767 : -32768) << i;
                ++clipped;
                continue;
            }
            // The plain value lost up to one step to rounding; scaled, that is `ratio` steps.
            ASSERT_LE(std::abs(gained[i] - plain[i] * ratio), ratio + 1.0) << i;
            sumPlain += double(plain[i]) * plain[i];
            sumGained += double(gained[i]) * gained[i];
        }
        EXPECT_LT(clipped, plain.size() / 100);
        EXPECT_NEAR(std::sqrt(sumGained / sumPlain), ratio, 0.01);
    }
    // The long form and 0 dB, which is the plain render itself.
    EXPECT_EQ(render({"--gain", "0", demo}), render({demo}));
}

TEST_F(PlayerFeatures, GainSaturatesInsteadOfWrapping) {
    const std::string loud = dir.write("loud.mod", loudModule());
    const std::vector<int> plain = samples16(render({"-t", "1", loud}));
    const std::vector<int> gained = samples16(render({"-t", "1", "-g", "24", loud}));
    ASSERT_EQ(gained.size(), plain.size());
    std::size_t atTheEnds = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == 0) continue;
        // Never the other sign, never quieter.
        ASSERT_EQ(gained[i] > 0, plain[i] > 0) << i;
        ASSERT_GE(std::abs(gained[i]), std::abs(plain[i])) << i;
        if (gained[i] == 32767 || gained[i] == -32768) ++atTheEnds;
    }
    EXPECT_GT(atTheEnds, plain.size() / 2);
}

TEST_F(PlayerFeatures, SummaryTellsSongTimeNotTheClock) {
    // One song of 4 x 64 rows at 120 ms: 30.72 s, rendered in far less.
    const std::string song = dir.write("song.mod", notesEverySixteenRows());
    const RunResult r = trv({"-v", "-f", "8000", "-o", (dir / "out.raw").string(), song});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Elapsed time   : 0min30s"), std::string::npos) << r.err;
}

TEST_F(PlayerFeatures, SubsongsAreListedAndPlayed) {
    const std::string file = dir.write("two.mod", twoSongs());
    // openmpt123 --subsong 0 / 1 --info on this file: 00:07.680 and 00:11.520.
    const RunResult info = trv({"--info", file});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.err.find("Songs          : 2\n"
                            "  song 0       : order 0, 0:07.680\n"
                            "  song 1       : order 1, 0:11.520\n"),
              std::string::npos)
        << info.err;
    EXPECT_EQ(info.out, "");

    // Lengths in ticks: the song, then the one silent tick that ends a module.
    const std::size_t main = render({file}).size();
    EXPECT_EQ(main, 64 * kRowBytes + kTickBytes);
    EXPECT_EQ(render({"--subsong", "0", file}).size(), main);
    const std::string second = render({"--subsong", "1", file});
    EXPECT_EQ(second.size(), 64 * kRowBytes + 64 * 3 * kTickBytes + kTickBytes);
    // It starts with its own note, an octave above the main song's.
    EXPECT_FALSE(second.substr(0, kRowBytes) == render({file}).substr(0, kRowBytes));
    EXPECT_NE(samples16(second.substr(0, kRowBytes)), std::vector<int>(kRowBytes / 2, 0));

    const RunResult missing = trv({"-c", "--subsong", "2", file});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no song 2 (the songs are 0 to 1)"), std::string::npos) << missing.err;
}

TEST_F(PlayerFeatures, CorpusSubsongsMatchThePeerPlayer) {
    struct Case {
        const char* file;
        std::vector<int> ms;   // openmpt123 --subsong N --info, N from 0
        int slackMs;
    };
    const Case cases[] = {
        {"tecnoballz--area1-game.mod", {84480, 87840, 8959, 70399}, 50},
        // The main song's own estimate is 0.3 s longer than the peer's; the
        // songs after it agree to within 0.1 s.
        {"gltron--song_revenge_of_cats.it", {291929, 63936, 3552, 7141, 3551, 10656}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult info = trv({"--info", std::string(TRV_CORPUS_DIR) + "/" + c.file});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.err.find("Songs          : " + std::to_string(c.ms.size()) + "\n"), std::string::npos)
            << info.err;
        for (std::size_t n = 0; n < c.ms.size(); ++n) {
            const std::size_t at = info.err.find("  song " + std::to_string(n) + " ");
            ASSERT_NE(at, std::string::npos) << info.err;
            const std::string line = info.err.substr(at, info.err.find('\n', at) - at);
            int minutes = 0, seconds = 0, ms = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + line.rfind(", ") + 2, "%d:%d.%d", &minutes, &seconds, &ms), 3)
                << line;
            EXPECT_NEAR((minutes * 60 + seconds) * 1000 + ms, c.ms[n], n == 0 ? c.slackMs : 100) << line;
        }
    }
}

TEST_F(PlayerFeatures, SeekRendersWhatTheWholeRenderHasFromThere) {
    const std::string song = dir.write("song.mod", notesEverySixteenRows());
    const std::string whole = render({song});
    struct Case {
        const char* seek;
        std::size_t rows;   // where it lands
    };
    const Case cases[] = {
        {"1.92", 16},        // row 16 of the first pattern
        {"0:09.6", 80},      // row 16 of the second
        {"15.36", 128},      // the start of the third
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek);
        const std::string sought = render({"--seek", c.seek, song});
        ASSERT_EQ(sought.size(), whole.size() - c.rows * kRowBytes);
        EXPECT_TRUE(sought == whole.substr(c.rows * kRowBytes));
    }
    // Past the end nothing is left but the closing tick.
    EXPECT_EQ(render({"--seek", "60", song}).size(), kTickBytes);
}

TEST_F(PlayerFeatures, RepeatPlaysTheSongMoreTimes) {
    const std::string song = dir.write("two.mod", twoSongs());
    const std::size_t once = render({song}).size();
    const std::size_t pass = 64 * kRowBytes;
    EXPECT_EQ(render({"--repeat", "1", song}).size(), once + pass);
    EXPECT_EQ(render({"--repeat", "3", song}).size(), once + 3 * pass);
    // Forever, until the time limit ends it.
    const std::size_t forever = render({"--repeat", "-1", "-t", "20", song}).size();
    EXPECT_GT(forever, 20 * 88200u);
    EXPECT_LT(forever, 21 * 88200u);
}

TEST_F(PlayerFeatures, InfoPrintsTheReportAndPlaysNothing) {
    const std::string demo = dir.write("demo.mod", composeDemoModule());
    const RunResult info = trv({"--info", demo});
    const RunResult verbose = trv({"-v", "--load-only", demo});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, verbose.err);
    EXPECT_NE(info.err.find("Loading"), std::string::npos);
    EXPECT_EQ(info.out, "");
}

TEST_F(PlayerFeatures, OptionValuesOutOfRangeAreUsageErrors) {
    const std::string demo = dir.write("demo.mod", composeDemoModule());
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"-g", "25"}, "option --gain takes a whole number of dB from -24 to 24, not '25'"},
        {{"--gain", "loud"}, "--gain takes"},
        {{"-g", "3dB"}, "--gain takes"},
        {{"--subsong", "-1"}, "option --subsong takes a song number from 0 (the main song) to 255, not '-1'"},
        {{"--subsong", "x"}, "--subsong takes"},
        {{"--seek", "-3"}, "option --seek takes seconds from 0 to 86400 (or MIN:SEC), not '-3'"},
        {{"--seek", "1:75"}, "--seek takes"},
        {{"--seek", ""}, "--seek takes"},
        {{"--repeat", "-2"}, "option --repeat takes a count from -1 (forever) to 1000000, not '-2'"},
        {{"--repeat", "2.5"}, "--repeat takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-c");
        args.push_back(demo);
        const RunResult r = trv(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("trv: "), 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(PlayerFeatures, VersionEndsWithStatusZero) {
    for (const char* option : {"-V", "--version"}) {
        const RunResult r = trv({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out.rfind("Tarvelo ", 0), 0u) << r.out;
    }
}

TEST_F(PlayerFeatures, PlaylistsNameTheModulesToPlay) {
    std::filesystem::create_directories(dir / "music");
    const std::string a = dir.write("music/a.mod", twoSongs());
    const std::string b = dir.write("b.mod", notesEverySixteenRows());
    writeText(dir, "music/list.m3u",
              "#EXTM3U\n"
              "# the first one, beside the list\n"
              "a.mod\r\n"
              "\n"
              "  " + b + "  \n");
    const RunResult listed = trv({"-v", "--load-only", (dir / "music/list.m3u").string(), b});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.err.find("Loading " + a + "... (1 of 3)"), std::string::npos) << listed.err;
    EXPECT_NE(listed.err.find("Loading " + b + "... (2 of 3)"), std::string::npos) << listed.err;
    EXPECT_NE(listed.err.find("Loading " + b + "... (3 of 3)"), std::string::npos) << listed.err;

    // "-" reads the list from standard input; paths stay as they are.
    RunSetup fromInput = setup;
    fromInput.input = "music/a.mod\n# no more\n";
    const RunResult piped = runTrv({"--norc", "-v", "--load-only", "-"}, fromInput);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("Loading music/a.mod... (1 of 1)"), std::string::npos) << piped.err;

    // A list that cannot be read is named, and the rest still plays.
    const RunResult missing = trv({"--load-only", "gone.m3u", b});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.err, "trv: gone.m3u: No such file or directory\n");
}

}  // namespace
}  // namespace trv::test
